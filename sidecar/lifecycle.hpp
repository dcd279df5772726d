// When nolt serve ends: SIGTERM or SIGINT, or its parent process going away (the app may die without killing us;
// PR_SET_PDEATHSIG would fire when the spawning thread ends, not the app). Then it shuts down in order, and gives
// up waiting after a few seconds.
#pragma once

#include <sys/types.h>

#include <functional>
#include <thread>

#include "base/unique_fd.hpp"

namespace nolt {

// Blocks SIGTERM and SIGINT for the calling thread and every thread it starts later, so that only the watcher
// receives them. Call before any other thread exists.
void block_shutdown_signals();

class ShutdownWatcher {
public:
    // `parent` is our parent as seen first thing in main, before it had much time to go away. `on_shutdown` runs
    // once, on the watcher's thread.
    ShutdownWatcher(pid_t parent, std::function<void()> on_shutdown);
    // Stops watching; the program is ending on its own.
    ~ShutdownWatcher();
    ShutdownWatcher(const ShutdownWatcher&) = delete;
    ShutdownWatcher& operator=(const ShutdownWatcher&) = delete;

private:
    void watch();

    std::function<void()> m_on_shutdown;
    pid_t m_parent;
    orlavinth::process::UniqueFd m_signals;  // signalfd for SIGTERM and SIGINT
    orlavinth::process::UniqueFd m_wake;     // eventfd: the destructor's "stop watching"
    std::thread m_thread;
};

}  // namespace nolt
