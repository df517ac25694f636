// The condition variable over a critical section: waits let the lock go, notifies are not lost.
#include "platform/baseclasses/crit_sec_cond_var.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct Gate {
    CCritSec lock;
    CritSecCondVar changed;
    int ticket GUARDED_BY(lock) = 0;
    int woken GUARDED_BY(lock) = 0;

    // Waits until the ticket reaches `wanted`, then counts itself woken.
    void AwaitTicket(int wanted) {
        CAutoLock hold(&lock);
        while (ticket < wanted) {
            changed.Wait(lock);
        }
        ++woken;
    }
};

// Two threads hand a ticket back and forth many times, each waking the other with one
// notify: a notify that fell between a waiter's check and its sleep would hang the exchange.
TEST(CritSecCondVarTest, PingPongWithSingleNotifiesLosesNoWakeUp) {
    Gate gate;
    constexpr int kRounds = 5'000;
    std::thread odd([&gate] {
        for (int i = 1; i < 2 * kRounds; i += 2) {
            CAutoLock hold(&gate.lock);
            while (gate.ticket != i - 1) {
                gate.changed.Wait(gate.lock);
            }
            gate.ticket = i;
            gate.changed.NotifyOne();
        }
    });
    for (int i = 2; i <= 2 * kRounds; i += 2) {
        CAutoLock hold(&gate.lock);
        while (gate.ticket != i - 1) {
            gate.changed.Wait(gate.lock);
        }
        gate.ticket = i;
        gate.changed.NotifyOne();
    }
    odd.join();
    CAutoLock hold(&gate.lock);
    EXPECT_EQ(gate.ticket, 2 * kRounds);
}

// NotifyAll wakes every waiter, and each wait holds the lock again when it returns (the
// count made under it is exact).
TEST(CritSecCondVarTest, NotifyAllWakesEveryWaiter) {
    Gate gate;
    constexpr int kWaiters = 4;
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&gate] { gate.AwaitTicket(1); });
    }
    {
        CAutoLock hold(&gate.lock);
        gate.ticket = 1;
        gate.changed.NotifyAll();
    }
    for (std::thread& waiter : waiters) {
        waiter.join();
    }
    CAutoLock hold(&gate.lock);
    EXPECT_EQ(gate.woken, kWaiters);
}

} // namespace
