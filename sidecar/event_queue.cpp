/*
 * A mutex-guarded FIFO whose reader waits with a time limit, so that it regains control even when
 * no event comes.
 */
#include "event_queue.hpp"

#include <utility>

namespace nolt {

void EventQueue::push(Event event) {
    {
        const std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
    }
    m_ready.notify_all();
}

void EventQueue::close() {
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_ready.notify_all();
}

EventQueue::Popped EventQueue::pop_for(std::chrono::milliseconds wait) {
    std::unique_lock lock(m_mutex);
    // The predicate is checked again on each wake-up, so a spurious one does not end the wait
    // early.
    m_ready.wait_for(lock, wait, [&] { return !m_events.empty() || m_closed; });
    Popped popped;
    // Events go before the closed state, so those queued before close() are still delivered.
    if (!m_events.empty()) {
        popped.status = Popped::Status::event;
        popped.event = std::move(m_events.front());
        m_events.pop_front();
    } else if (m_closed) {
        popped.status = Popped::Status::closed;
    }
    return popped;
}

}  // namespace nolt
