/*
 * Checks a value behind a lock that is marked as poisoned when an exception unwinds through a
 * guard that holds it. Later guards can still be taken and still reach the value, but they report
 * the mark.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

#include "base/guarded.hpp"

namespace orlavinth {
namespace {

TEST(Guarded, AHolderThatUnwindsLeavesTheValuePoisoned) {
    Guarded<int> value(1);
    EXPECT_THROW(
        {
            auto guard = value.lock();
            *guard = 2;
            throw std::runtime_error("half done");
        },
        std::runtime_error);
    // Unwinding released the lock, so this does not block; the half-made change stays, which is
    // why the value is 2 and not 1.
    auto next = value.lock();
    EXPECT_TRUE(next.poisoned());
    EXPECT_EQ(*next, 2);
}

TEST(Guarded, AMovedFromGuardUnwindingLaterDoesNotPoison) {
    Guarded<int> value(1);
    EXPECT_THROW(
        {
            auto first = value.lock();
            {
                auto second = std::move(first);
                *second = 2;
            }  // the change is complete and the lock released here
            throw std::runtime_error("after the lock was released");
        },
        std::runtime_error);
    // When the exception destroys first, it no longer owns the lock, so it must not set the mark.
    EXPECT_FALSE(value.lock().poisoned());
}

TEST(Guarded, TryLockNeverWaitsAndStillSeesPoison) {
    Guarded<int> value(1);
    {
        auto held = value.lock();
        EXPECT_FALSE(value.try_lock().has_value());
    }
    try {
        auto guard = value.try_lock();
        ASSERT_TRUE(guard.has_value());
        // Thrown while the guard from try_lock() is alive, so its destructor runs during unwinding
        // and sets the mark.
        throw 1;
    } catch (int) {
    }
    auto again = value.try_lock();
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->poisoned());
    EXPECT_EQ(**again, 1);
}

}  // namespace
}  // namespace orlavinth
