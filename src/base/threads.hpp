// Every thread the application starts goes through here. Each gets an alternate signal stack of its own
// (sigaltstack is per thread, and a stack overflow leaves no room for the crash handler on the thread's own
// stack) and a name; the count of those still running tells the exit path whether static destructors may run.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <utility>

namespace orlavinth::threads {

// Gives the calling thread an alternate signal stack unless it has one; it is released when the thread ends.
// Also for threads a library starts on our behalf, from its first callback there. Any thread.
void prepare_this_thread();

namespace detail {
// Counts a thread as running from before it is created, so that a start is never missed by running().
void starting();
void start_failed();
// On the new thread: prepares and names it; ends its count when it goes.
class Running {
public:
    explicit Running(const std::string& name);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
};
}  // namespace detail

// Starts fn on a new thread, prepared as above and named `name` (its first 15 bytes). Throws std::system_error
// as std::thread does when no thread can be started. Any thread.
template <typename F>
std::thread start(std::string name, F&& fn) {
    detail::starting();
    try {
        return std::thread([name = std::move(name), fn = std::forward<F>(fn)]() mutable {
            const detail::Running running(name);
            fn();
        });
    } catch (...) {
        detail::start_failed();
        throw;
    }
}

// Threads started through start() that have not ended yet. Any thread.
std::size_t running();

// Waits until no thread started through start() runs, or `limit` has passed; whether none runs. Not on such a
// thread (it would count itself).
bool wait_until_none_running(std::chrono::milliseconds limit);

}  // namespace orlavinth::threads
