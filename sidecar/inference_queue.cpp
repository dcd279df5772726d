/*
 * Works as a ticket lock: each caller takes the next number and sleeps until m_serving reaches it,
 * and a destroyed turn advances m_serving.
 */
#include "inference_queue.hpp"

namespace nolt {

InferenceTurn::~InferenceTurn() {
    // A moved-from turn has no queue and releases nothing.
    if (m_queue != nullptr) m_queue->release();
}

std::optional<InferenceTurn> InferenceQueue::wait_turn() {
    std::unique_lock lock(m_mutex);
    const std::uint64_t ticket = m_next_ticket++;
    m_changed.wait(lock, [&] { return m_closed || m_serving == ticket; });
    if (m_closed) return std::nullopt;
    return InferenceTurn(this);
}

void InferenceQueue::close() {
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_changed.notify_all();
}

void InferenceQueue::release() {
    {
        const std::lock_guard lock(m_mutex);
        ++m_serving;
    }
    // Wakes all waiters, since only one of them holds the next ticket.
    m_changed.notify_all();
}

}  // namespace nolt
