// SpinLock: a lock for short sections that are entered at a high rate (the worker taking a
// recycled packet, a parser's block reads from the file source), where parking a thread in
// the kernel would cost far more than the section itself. Unlocking is a plain store, so a
// section costs one atomic exchange.
//
// A waiter that finds the lock held spins briefly, then yields its time slice, so that on a
// loaded machine a preempted holder gets to run and release it. Not re-entrant.
#pragma once

#include <atomic>
#include <thread>

class SpinLock {
public:
    SpinLock() = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    void lock() noexcept {
        for (int attempt = 0; held.exchange(true, std::memory_order_acquire); ++attempt) {
            // Wait on a plain read: the exchange would move the cache line at every try.
            while (held.load(std::memory_order_relaxed)) {
                if (++attempt >= kSpinsBeforeYield) {
                    std::this_thread::yield();
                    attempt = 0;
                }
            }
        }
    }
    void unlock() noexcept { held.store(false, std::memory_order_release); }

private:
    static constexpr int kSpinsBeforeYield = 64;
    std::atomic<bool> held{false};
};
