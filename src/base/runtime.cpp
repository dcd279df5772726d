#include "base/runtime.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/core.h>

#include "base/logging.hpp"
#include "base/threads.hpp"

namespace orlavinth::runtime {
namespace {

using namespace std::chrono_literals;

class ElasticPool {
public:
    ElasticPool(std::string name, std::size_t max_threads, std::chrono::milliseconds idle_timeout)
        : m_shared(std::make_shared<Shared>()) {
        m_shared->name = std::move(name);
        m_shared->max_threads = max_threads;
        m_shared->idle_timeout = idle_timeout;
    }

    void submit(Job job) {
        Shared& s = *m_shared;
        Job refused;  // goes after the lock is released: what it owns may reply or submit
        const std::lock_guard lock(s.mutex);
        if (s.closed) {
            refused = std::move(job);
            return;
        }
        s.queue.push_back(std::move(job));
        // Idle workers count until they take the lock again, so this never starts a thread a waiting one covers.
        if (s.queue.size() <= s.idle) {
            s.wakeup.notify_one();
            return;
        }
        if (s.threads < s.max_threads) start_worker(s);
        // At the cap the job waits for the first worker that finishes.
    }

    // Drops the jobs still waiting, refuses later ones and lets every idle thread leave.
    void close() {
        Shared& s = *m_shared;
        std::deque<Job> dropped;
        {
            const std::lock_guard lock(s.mutex);
            s.closed = true;
            dropped.swap(s.queue);
        }
        s.wakeup.notify_all();
    }

private:
    struct Shared {
        std::string name;
        std::size_t max_threads = 0;
        std::chrono::milliseconds idle_timeout{};
        std::mutex mutex;
        std::condition_variable wakeup;
        std::deque<Job> queue;
        std::size_t threads = 0;
        std::size_t idle = 0;
        bool closed = false;  // at exit: no more jobs, and idle threads leave
    };

    // Called with the pool's lock held.
    void start_worker(Shared& s) {
        ++s.threads;
        try {
            // Workers hold the shared part, so a pool that goes away never pulls state from under them.
            threads::start(s.name, [shared = m_shared] { work(shared); }).detach();
        } catch (const std::system_error& e) {
            --s.threads;
            std::fprintf(stderr, "orlavinth::runtime: cannot start a `%s` worker: %s\n", s.name.c_str(), e.what());
        }
    }

    static void work(const std::shared_ptr<Shared>& shared) {
        Shared& s = *shared;
        std::unique_lock lock(s.mutex);
        for (;;) {
            if (!s.queue.empty()) {
                Job job = std::move(s.queue.front());
                s.queue.pop_front();
                lock.unlock();
                run_guarded(s.name, job);
                job = Job();  // what the job owns goes away outside the lock too
                lock.lock();
                continue;
            }
            ++s.idle;
            const bool woken = s.wakeup.wait_for(lock, s.idle_timeout, [&] { return !s.queue.empty() || s.closed; });
            --s.idle;
            if (!woken || s.queue.empty()) break;
        }
        --s.threads;
    }

    static void run_guarded(const std::string& pool, Job& job) {
        try {
            job();
        } catch (const std::exception& e) {
            fmt::print(stderr, "orlavinth::runtime: a job on the `{}` pool failed: {}\n", pool, e.what());
        } catch (...) {
            fmt::print(stderr, "orlavinth::runtime: a job on the `{}` pool failed with a non-standard exception\n",
                       pool);
        }
    }

    std::shared_ptr<Shared> m_shared;
};

std::stop_source& shutdown_source() {
    static auto* source = new std::stop_source;
    return *source;
}

// Never destroyed: a worker still running at exit may use its pool (exit_process then skips static destructors).
ElasticPool& task_pool() {
    static auto* pool = new ElasticPool("tasks", 256, 10s);
    return *pool;
}

ElasticPool& blocking_pool() {
    static auto* pool = new ElasticPool("blocking", 512, 10s);
    return *pool;
}

}  // namespace

void begin_shutdown() {
    static std::atomic<bool> begun{false};
    if (begun.exchange(true)) return;
    task_pool().close();
    blocking_pool().close();
    shutdown_source().request_stop();
}

std::stop_token stop_token() {
    return shutdown_source().get_token();
}

void exit_process(int code, std::chrono::milliseconds limit) {
    begin_shutdown();
    if (threads::wait_until_none_running(limit)) std::exit(code);
    logging::warn(
        "orlavinth::runtime",
        fmt::format("{} threads still running at exit; leaving without static destructors", threads::running()));
    std::fflush(nullptr);
    std::quick_exit(code);
}

void spawn_task(Job job) {
    task_pool().submit(std::move(job));
}

void spawn_blocking(Job job) {
    blocking_pool().submit(std::move(job));
}

}  // namespace orlavinth::runtime
