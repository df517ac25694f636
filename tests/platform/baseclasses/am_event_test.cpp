// Events: auto-reset and manual-reset waits with one or several waiters.
#include "platform/baseclasses/am_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(AmEventTest, AutoResetReleasesOneWaitAndResets) {
    CAMEvent event;
    EXPECT_FALSE(event.Check());
    event.Set();
    event.Set(); // signals do not add up
    EXPECT_TRUE(event.Check()) << "Check consumes the signal";
    EXPECT_FALSE(event.Check());
    EXPECT_FALSE(event.Wait(1));
    event.Set();
    event.Reset();
    EXPECT_FALSE(event.Check());
}

TEST(AmEventTest, ManualResetStaysSignalledUntilReset) {
    CAMEvent event(TRUE);
    EXPECT_FALSE(event.Check());
    event.Set();
    EXPECT_TRUE(event.Check());
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait());
    event.Reset();
    EXPECT_FALSE(event.Wait(1));
}

// Each Set of an auto-reset event lets exactly one of the waiting threads through.
TEST(AmEventTest, AutoResetSetReleasesExactlyOneOfSeveralWaiters) {
    constexpr int kWaiters = 4;
    CAMEvent event;
    CAMEvent passed; // auto-reset: one signal per waiter that got through
    std::atomic<int> through{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            event.Wait();
            ++through;
            passed.Set();
        });
    }
    for (int released = 1; released <= kWaiters; ++released) {
        event.Set();
        ASSERT_TRUE(passed.Wait(60000));
        // The signal was consumed by that one waiter; Check would otherwise take it.
        EXPECT_EQ(through.load(), released);
    }
    for (auto& t : waiters) {
        t.join();
    }
    EXPECT_FALSE(event.Check());
}

TEST(AmEventTest, ManualResetReleasesEveryWaiter) {
    constexpr int kWaiters = 4;
    CAMEvent event(TRUE);
    std::atomic<int> through{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            if (event.Wait(60000)) {
                ++through;
            }
        });
    }
    event.Set();
    for (auto& t : waiters) {
        t.join();
    }
    EXPECT_EQ(through.load(), kWaiters);
    EXPECT_TRUE(event.Check());
}

} // namespace
