#include "platform/baseclasses/crit_sec.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// The owner enters again without blocking; other threads are kept out until the last
// Unlock, so increments made under nested holds from several threads are never lost.
TEST(CritSec, ReentersForItsOwnerAndExcludesOthers) {
    CCritSec lock;
    {
        CAutoLock outer(&lock);
        CAutoLock inner(&lock);
        CAutoLock innermost(&lock);
    }

    constexpr int kThreads = 4;
    constexpr int kRounds = 20'000;
    long counter = 0;
    bool nestedSawAnother = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                CAutoLock outer(&lock);
                const long before = counter;
                {
                    CAutoLock inner(&lock);
                    ++counter;
                }
                // Still held after the inner Unlock: nobody else may have counted.
                if (counter != before + 1) {
                    nestedSawAnother = true;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counter, long{kThreads} * kRounds);
    EXPECT_FALSE(nestedSawAnother);
}

} // namespace
