#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "base/runtime.hpp"
#include "base/threads.hpp"
#include "platform/timer.hpp"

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

// Shutdown is for the whole process and cannot be undone: each case runs in a process of its own.
class RuntimeShutdown : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// In the child: a failed check is reported on standard error and in the exit status.
#define CHILD_CHECK(condition)                                            \
    do {                                                                  \
        if (!(condition)) {                                               \
            std::fprintf(stderr, "child check failed: %s\n", #condition); \
            ok = false;                                                   \
        }                                                                 \
    } while (false)

void stops_work_then_threads_end() {
    bool ok = true;
    // A long job that watches the stop token, already running on a pool thread.
    std::promise<void> started;
    auto saw_stop = std::make_shared<std::promise<bool>>();
    auto stopped = saw_stop->get_future();
    spawn_blocking([&started, saw_stop] {
        std::mutex mutex;
        std::condition_variable_any changed;
        std::unique_lock lock(mutex);
        started.set_value();
        const std::stop_token token = stop_token();
        changed.wait_for(lock, token, 20s, [] { return false; });
        saw_stop->set_value(token.stop_requested());
    });
    CHILD_CHECK(started.get_future().wait_for(20s) == std::future_status::ready);
    // The timer's thread is running, with a job far in the future.
    platform::shared_timer()->after(std::chrono::hours(1), [] {});
    CHILD_CHECK(threads::running() >= 2);

    begin_shutdown();
    CHILD_CHECK(stop_token().stop_requested());
    // Work handed in now never runs, and what it owns goes at once.
    auto owned = std::make_shared<int>(1);
    const std::weak_ptr<int> watch = owned;
    auto ran = std::make_shared<std::atomic<bool>>(false);
    spawn_task([owned = std::move(owned), ran] { *ran = true; });
    CHILD_CHECK(watch.expired());
    CHILD_CHECK(stopped.wait_for(20s) == std::future_status::ready && stopped.get());
    CHILD_CHECK(threads::wait_until_none_running(20s));
    CHILD_CHECK(!*ran);
    std::_Exit(ok ? 0 : 1);
}

TEST_F(RuntimeShutdown, StopsLongJobsRefusesNewOnesAndEveryThreadEnds) {
    EXPECT_EXIT(stops_work_then_threads_end(), ::testing::ExitedWithCode(0), "");
}

// Its destructor runs with the static destructors; it ends the process with a code of its own.
struct StaticDestructorWitness {
    ~StaticDestructorWitness() { std::_Exit(41); }
};

void exit_with_a_thread(bool thread_ends_on_stop) {
    static StaticDestructorWitness witness;
    (void)witness;
    threads::start("test", [thread_ends_on_stop] {
        if (!thread_ends_on_stop) {
            std::promise<void> never;
            never.get_future().wait();
        }
        std::mutex mutex;
        std::condition_variable_any changed;
        std::unique_lock lock(mutex);
        changed.wait_for(lock, stop_token(), 20s, [] { return false; });
    }).detach();
    exit_process(3, thread_ends_on_stop ? 20s : 100ms);
}

TEST_F(RuntimeShutdown, ExitRunsStaticDestructorsOnlyWhenNoThreadOfOursRemains) {
    // A thread that ignores the stop: the process leaves with the code, static destructors not run.
    EXPECT_EXIT(exit_with_a_thread(false), ::testing::ExitedWithCode(3), "");
    // A thread that ends on the stop: the usual exit, static destructors included.
    EXPECT_EXIT(exit_with_a_thread(true), ::testing::ExitedWithCode(41), "");
}

}  // namespace
}  // namespace orlavinth::runtime
