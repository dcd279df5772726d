// When nolt serve ends: SIGTERM or SIGINT, or its parent process going away (the app may die without killing us;
// PR_SET_PDEATHSIG would fire when the spawning thread ends, not the app). Then it shuts down in order, and gives
// up waiting after a few seconds.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string_view>
#include <thread>

#include "base/unique_fd.hpp"
#include "result.hpp"

namespace nolt {

// Blocks SIGTERM and SIGINT for the calling thread and every thread it starts later, so that only the watcher
// receives them. Call before any other thread exists.
Result<void> block_shutdown_signals();

// The descriptor a call returned, or, for -1, "<what> failed: <reason from errno>".
Result<orlavinth::process::UniqueFd> checked_fd(int fd, std::string_view what);

class ShutdownWatcher {
public:
    // `parent` is our parent as seen first thing in main, before it had much time to go away. `on_shutdown` runs
    // once, on the watcher's thread. Fails when the signal or wake descriptor cannot be made: without them nolt
    // could not be stopped cleanly, so it must not serve.
    static Result<std::unique_ptr<ShutdownWatcher>> start(pid_t parent, std::function<void()> on_shutdown);
    // Stops watching; the program is ending on its own.
    ~ShutdownWatcher();
    ShutdownWatcher(const ShutdownWatcher&) = delete;
    ShutdownWatcher& operator=(const ShutdownWatcher&) = delete;

private:
    ShutdownWatcher(pid_t parent, std::function<void()> on_shutdown, orlavinth::process::UniqueFd signals,
                    orlavinth::process::UniqueFd wake);
    void watch();

    std::function<void()> m_on_shutdown;
    pid_t m_parent;
    orlavinth::process::UniqueFd m_signals;  // signalfd for SIGTERM and SIGINT
    orlavinth::process::UniqueFd m_wake;     // eventfd: the destructor's "stop watching"
    std::thread m_thread;
};

}  // namespace nolt
