#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/runtime.hpp"

namespace orlavinth::runtime {
namespace {

using namespace std::chrono_literals;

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
        std::latch all_started(kJobs + 1);
        std::latch all_done(kJobs);
        for (int i = 0; i < kJobs; ++i) {
            spawn([&] {
                all_started.arrive_and_wait();
                all_done.count_down();
            });
        }
        all_started.arrive_and_wait();
        all_done.wait();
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
