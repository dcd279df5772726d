#include "platform/timer.hpp"

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <queue>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "base/runtime.hpp"
#include "base/threads.hpp"

namespace orlavinth::platform {
namespace {

class TimerThread final : public Timer {
public:
    // Its thread ends at shutdown; jobs not yet due are dropped.
    TimerThread() : m_on_shutdown(runtime::stop_token(), [this] { stop(); }) {
        threads::start("timer", [this] { run(); }).detach();
    }

    void after(std::chrono::milliseconds delay, std::function<void()> fn) override {
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push(Job{Clock::now() + delay, m_next_seq++, std::move(fn)});
        }
        m_cv.notify_one();
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Job {
        Clock::time_point due;
        unsigned long long seq;  // keeps jobs with the same due time in the order they came
        std::function<void()> fn;
    };
    struct Later {
        bool operator()(const Job& a, const Job& b) const { return a.due != b.due ? a.due > b.due : a.seq > b.seq; }
    };

    void stop() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_cv.notify_one();
    }

    void run() {
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            if (m_jobs.empty()) {
                m_cv.wait(lock);
                continue;
            }
            const Clock::time_point due = m_jobs.top().due;
            if (Clock::now() < due) {
                m_cv.wait_until(lock, due);
                continue;
            }
            // priority_queue::top is const; the job is copied out before it is popped.
            std::function<void()> fn = m_jobs.top().fn;
            m_jobs.pop();
            lock.unlock();
            try {
                fn();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "timer job failed: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "timer job failed\n");
            }
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::priority_queue<Job, std::vector<Job>, Later> m_jobs;
    unsigned long long m_next_seq = 0;
    bool m_stopping = false;
    std::stop_callback<std::function<void()>> m_on_shutdown;  // last: it may call stop() at once
};

}  // namespace

std::shared_ptr<Timer> shared_timer() {
    // Deliberately never destroyed: its detached thread uses it until the process ends.
    static auto* const timer = new std::shared_ptr<Timer>(std::make_shared<TimerThread>());
    return *timer;
}

}  // namespace orlavinth::platform
