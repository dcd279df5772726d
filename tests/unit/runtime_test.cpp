#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "base/runtime.hpp"

namespace orlavinth::runtime {
namespace {

using namespace std::chrono_literals;

// A latch whose waits give up after a limit, so that a pool that stops growing fails the test instead of hanging it.
class TimedLatch {
public:
    explicit TimedLatch(int count) : m_left(count) {}
    void count_down() {
        const std::lock_guard lock(m_mutex);
        if (--m_left == 0) m_reached.notify_all();
    }
    // False when the count did not reach zero within the limit.
    bool wait_for(std::chrono::seconds limit) {
        std::unique_lock lock(m_mutex);
        return m_reached.wait_for(lock, limit, [&] { return m_left <= 0; });
    }
    bool arrive_and_wait(std::chrono::seconds limit) {
        count_down();
        return wait_for(limit);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_reached;
    int m_left;
};

TEST(Runtime, RunBlockingCarriesTheResultOrTheException) {
    auto value = run_blocking([] { return std::string("done"); });
    auto failure = run_blocking([]() -> int { throw std::runtime_error("broken"); });
    ASSERT_EQ(value.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(value.get(), "done");
    ASSERT_EQ(failure.wait_for(60s), std::future_status::ready);
    EXPECT_THROW(failure.get(), std::runtime_error);
}

// Every job waits for all the others: this only completes when the pool grows a thread per waiting job.
TEST(Runtime, PoolsGrowWhileEveryThreadIsBusy) {
    constexpr int kJobs = 40;
    for (auto spawn : {&spawn_task, &spawn_blocking}) {
        // Shared with the jobs: after a failed wait they may still run.
        auto all_started = std::make_shared<TimedLatch>(kJobs + 1);
        auto all_done = std::make_shared<TimedLatch>(kJobs);
        for (int i = 0; i < kJobs; ++i) {
            spawn([all_started, all_done] {
                all_started->arrive_and_wait(60s);
                all_done->count_down();
            });
        }
        ASSERT_TRUE(all_started->arrive_and_wait(60s)) << "the pool did not start a thread for every waiting job";
        ASSERT_TRUE(all_done->wait_for(120s));
    }
}

TEST(Runtime, AJobThatThrowsDoesNotStopThePool) {
    spawn_task([] { throw std::runtime_error("expected in this test"); });
    auto promise = std::make_shared<std::promise<int>>();
    auto result = promise->get_future();
    spawn_task([promise] { promise->set_value(7); });
    ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(result.get(), 7);
}

}  // namespace
}  // namespace orlavinth::runtime
