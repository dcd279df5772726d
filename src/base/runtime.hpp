// The two elastic worker pools of the core: `tasks` runs async commands and what they start, `blocking` runs
// long CPU or IO work (recognisers, generation, ffmpeg waits). A pool starts a thread whenever every thread
// is busy, up to a generous cap, and lets a thread go after it has been idle for a while; a job therefore
// never waits behind a long one unless the cap is reached. Both pools are process-wide, made on first use.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace orlavinth::runtime {

// A move-only job, so that a job can own move-only things such as a command's reply.
class Job {
public:
    Job() = default;
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Job>>>
    Job(F&& fn) : m_impl(std::make_unique<Impl<std::decay_t<F>>>(std::forward<F>(fn))) {}  // NOLINT

    explicit operator bool() const { return m_impl != nullptr; }
    void operator()() { m_impl->run(); }

private:
    struct Base {
        virtual ~Base() = default;
        virtual void run() = 0;
    };
    template <typename F>
    struct Impl final : Base {
        explicit Impl(F&& f) : fn(std::move(f)) {}
        explicit Impl(const F& f) : fn(f) {}
        void run() override { fn(); }
        F fn;
    };
    std::unique_ptr<Base> m_impl;
};

// Any thread. Runs the job on the task pool; an exception escaping it is logged to stderr and dropped.
void spawn_task(Job job);

// Any thread. Runs the job on the blocking pool; an exception escaping it is logged to stderr and dropped.
void spawn_blocking(Job job);

// Any thread. Runs fn on the blocking pool; the future carries its result or its exception.
template <typename F>
auto run_blocking(F&& fn) -> std::future<std::invoke_result_t<std::decay_t<F>&>> {
    using R = std::invoke_result_t<std::decay_t<F>&>;
    std::packaged_task<R()> task(std::forward<F>(fn));
    auto result = task.get_future();
    spawn_blocking(std::move(task));
    return result;
}

// At exit. The pools take no more jobs: one handed in later, or still waiting for a thread, is dropped unrun
// (what it owns is released; a reply it holds answers with its fallback). Jobs watching stop_token() are told to
// stop, idle threads leave, and so does the timer's. Returns at once; later calls change nothing. Any thread.
void begin_shutdown();

// Stopped once shutdown has begun: long jobs poll it or hang a std::stop_callback on it to end early. Any thread.
std::stop_token stop_token();

// Ends the process with `code`, after begin_shutdown(). When every thread started through threads::start has
// ended within `limit`, as exit() does; otherwise static destructors must not run under the threads still going,
// so it leaves with quick_exit() after flushing the standard streams (the log file is written unbuffered).
// Main thread, after the event loop.
[[noreturn]] void exit_process(int code, std::chrono::milliseconds limit);

}  // namespace orlavinth::runtime
