// A one-shot signal: fired once by one side, awaited by the other. Any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace orlavinth {

class OneShotSignal {
public:
    void fire() {
        {
            const std::lock_guard lock(m_mutex);
            m_fired = true;
        }
        m_cv.notify_all();
    }
    bool fired() const {
        const std::lock_guard lock(m_mutex);
        return m_fired;
    }
    // True when fired within the timeout.
    template <typename Rep, typename Period>
    bool wait_for(std::chrono::duration<Rep, Period> timeout) const {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [this] { return m_fired; });
    }
    void wait() const {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_fired; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    bool m_fired = false;
};

}  // namespace orlavinth
