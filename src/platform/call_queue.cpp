/*
 * A flag admits one call at a time: deliver handles it, drains calls that arrived meanwhile, then
 * runs the work when_idle put off.
 */
#include "platform/call_queue.hpp"

#include <utility>

namespace orlavinth::platform {

void CallQueue::deliver(Invocation inv) {
    if (m_handling) {
        m_queued.push_back(std::move(inv));
        return;
    }
    m_handling = true;
    // Clears the flag even when the handler throws, and before the deferred work below starts.
    struct Done {
        bool& handling;
        ~Done() { handling = false; }
    };
    {
        const Done done{m_handling};
        m_handler(std::move(inv));
        while (!m_queued.empty()) {
            Invocation next = std::move(m_queued.front());
            m_queued.pop_front();
            m_handler(std::move(next));
        }
    }
    // What waited may deliver or defer again; that is then handled or run as usual.
    while (!m_after.empty() && !m_handling) {
        // Taken out before it runs, as fn may deliver and re-enter this loop.
        std::function<void()> fn = std::move(m_after.front());
        m_after.erase(m_after.begin());
        fn();
    }
}

void CallQueue::when_idle(std::function<void()> fn) {
    if (m_handling) {
        m_after.push_back(std::move(fn));
        return;
    }
    fn();
}

}  // namespace orlavinth::platform
