// SpinLock: a lock for short sections that are entered at a high rate (the worker taking a
// recycled packet, a parser's block reads from the file source), where parking a thread in
// the kernel would cost far more than the section itself. Unlocking is a plain store, so a
// section costs one atomic exchange.
//
// A waiter that finds the lock held spins briefly, then yields its time slice, so that on a
// loaded machine a preempted holder gets to run and release it. Not re-entrant.
#pragma once

#include "platform/win32/thread_annotations.h"

#include <atomic>
#include <thread>

class CAPABILITY("mutex") SpinLock {
public:
    SpinLock() = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    void lock() noexcept ACQUIRE() {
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
    void unlock() noexcept RELEASE() { held.store(false, std::memory_order_release); }

private:
    static constexpr int kSpinsBeforeYield = 64;
    std::atomic<bool> held{false};
};

// Holds a SpinLock for a scope; std::lock_guard would do the same, but the thread-safety
// analysis only sees a guard that says what it takes.
class SCOPED_CAPABILITY SpinLockGuard {
public:
    explicit SpinLockGuard(SpinLock& lock) noexcept ACQUIRE(lock) : held(lock) { held.lock(); }
    ~SpinLockGuard() RELEASE() { held.unlock(); }
    SpinLockGuard(const SpinLockGuard&) = delete;
    SpinLockGuard& operator=(const SpinLockGuard&) = delete;

private:
    SpinLock& held;
};
