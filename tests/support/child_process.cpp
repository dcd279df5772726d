/*
 * Runs a program to its end, gathers its output through sinks and, if asked, limits its time with
 * a helper thread. run_child() spawns the child, starts the watchdog, blocks in wait() and stops
 * the watchdog before it looks at the status. The watchdog refers to the child, so its thread must
 * be joined before the child is destroyed.
 */
#include "support/child_process.hpp"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "base/process.hpp"

namespace orlavinth::test {

namespace {

// "NAME=value" as the spawner's variable; an entry without "=" removes NAME.
process::EnvVar env_var(const std::string& entry) {
    // Only the first "=" splits: "A=b=c" sets A to "b=c", and "A=" sets it to an empty value
    // instead of removing it.
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos) return {entry, std::nullopt};
    return {entry.substr(0, eq), entry.substr(eq + 1)};
}

// Kills the child when the timeout passes before `ended()` is called.
class Watchdog {
public:
    Watchdog(process::Child& child, std::chrono::milliseconds timeout) {
        // Without a limit no thread starts, and ended() simply returns false.
        if (timeout.count() <= 0) return;
        m_thread = std::thread([this, &child, timeout] {
            std::unique_lock lock(m_mutex);
            // The predicate is checked under the lock before waiting, so an earlier ended() is not
            // missed and a spurious wakeup does not kill the child.
            if (m_changed.wait_for(lock, timeout, [&] { return m_ended; })) return;
            m_fired = true;
            lock.unlock();
            child.kill();
        });
    }
    // Joins the thread on paths that skip the explicit call; after that call nothing is left to
    // join.
    ~Watchdog() { ended(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Whether it killed the child.
    bool ended() {
        {
            const std::lock_guard lock(m_mutex);
            m_ended = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) m_thread.join();
        return m_fired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ended = false;  // guarded by m_mutex
    bool m_fired = false;  // guarded by m_mutex until the thread is joined
    std::thread m_thread;
};

}  // namespace

std::string ChildResult::describe() const {
    std::string s;
    if (exited) s = "exit " + std::to_string(exit_code);
    if (signaled) s = "signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
    if (timed_out) s += " after timing out";
    return s.empty() ? "not finished" : s;
}

ChildResult run_child(const std::vector<std::string>& argv, const ChildOptions& options) {
    ChildResult result;
    process::SpawnOptions spawn;
    for (const std::string& entry : options.env) spawn.env.push_back(env_var(entry));
    spawn.stdout_sink = process::OutputSink::chunks([&result](std::string_view bytes) { result.out.append(bytes); });
    spawn.stderr_sink = process::OutputSink::chunks([&result](std::string_view bytes) { result.err.append(bytes); });
    auto child = process::Child::spawn(argv, std::move(spawn));
    if (!child) throw std::runtime_error("run_child: " + child.error().chain());

    Watchdog watchdog(*child, options.timeout);
    auto status = child->wait();
    // The child may end by itself just as the time runs out. `timed_out` is then set beside a
    // normal exit, and describe() gives "exit 0 after timing out".
    result.timed_out = watchdog.ended();
    if (!status) throw std::runtime_error("run_child: " + status.error().chain());
    if (auto code = status->code()) {
        result.exited = true;
        result.exit_code = *code;
    } else if (auto signal = status->signal()) {
        result.signaled = true;
        result.signal = *signal;
    }
    return result;
}

}  // namespace orlavinth::test
