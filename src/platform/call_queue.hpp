// How the front end's calls meet on the main thread. One call is handled at a time: a call that arrives while
// another is being handled (from inside a wait of that one which keeps the event loop serving, such as the
// keyboard commands' waits for another program) is queued and handled, in order, once that one has returned.
// Work that must not happen under a call being handled (a window going away, the end of the event loop)
// waits the same way and runs after the queued calls.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "platform/ipc.hpp"

namespace orlavinth::platform {

class CallQueue {
public:
    using Handler = std::function<void(Invocation)>;

    explicit CallQueue(Handler handler) : m_handler(std::move(handler)) {}
    // Calls still queued are dropped unhandled: their replies answer with their fallback error.
    ~CallQueue() = default;
    CallQueue(const CallQueue&) = delete;
    CallQueue& operator=(const CallQueue&) = delete;

    // Handles the call now, or queues it behind the one being handled. Main thread.
    void deliver(Invocation inv);
    // Runs fn now when no call is being handled, else once the handled and queued calls are done. Main thread.
    void when_idle(std::function<void()> fn);
    // Whether a call is being handled. Main thread.
    bool handling() const { return m_handling; }

private:
    Handler m_handler;
    bool m_handling = false;
    std::deque<Invocation> m_queued;
    std::vector<std::function<void()>> m_after;
};

}  // namespace orlavinth::platform
