// The critical section: re-entry by its owner, exclusion of others.
#include "platform/baseclasses/crit_sec.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Runs `inside` with `lock` taken `depth` more times, nested: the re-entry under test, which
// the thread-safety analysis does not model.
template <typename Inside>
void HoldNested(CCritSec& lock, int depth, Inside inside) NO_THREAD_SAFETY_ANALYSIS {
    if (depth == 0) {
        inside();
        return;
    }
    CAutoLock hold(&lock);
    HoldNested(lock, depth - 1, inside);
}

// The owner enters again without blocking; other threads are kept out until the last
// Unlock, so increments made under nested holds from several threads are never lost.
TEST(CritSecTest, ReentersForItsOwnerAndExcludesOthers) {
    CCritSec lock;
    HoldNested(lock, 3, [] {});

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
                HoldNested(lock, 1, [&counter] { ++counter; });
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
