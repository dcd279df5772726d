/*
 * Hands out tokens that count open streams and lets a shutdown wait for the count to reach zero.
 */
#include "http/active_streams.hpp"

namespace nolt {

std::shared_ptr<void> ActiveStreams::track() {
    {
        const std::lock_guard lock(m_mutex);
        ++m_count;
    }
    // A shared_ptr runs its deleter even for a null pointer, once, when the last copy goes. The
    // deleter uses `this`, so the object must outlive its tokens.
    return std::shared_ptr<void>(nullptr, [this](void*) {
        {
            const std::lock_guard lock(m_mutex);
            --m_count;
        }
        m_idle.notify_all();
    });
}

bool ActiveStreams::wait_until_idle(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, limit, [&] { return m_count == 0; });
}

}  // namespace nolt
