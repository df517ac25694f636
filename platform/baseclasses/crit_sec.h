// CCritSec, a re-entrant lock, and CAutoLock, which holds one for a scope.
//
// The sections it guards are short and some are entered by two threads at every packet, so
// a thread that finds it held spins for a while before it sleeps in the kernel, as a Win32
// critical section with a spin count does: a sleep and its wake-up cost far more than the
// section. Re-entry by the owner takes no atomic operation. Elsewhere than on Windows the
// lock is a futex word: taking a free lock is one compare-exchange and letting it go one
// exchange, with a system call only when a thread sleeps on it.
#pragma once

#include "platform/sdk/wintypes.h"
#include "platform/win32/thread_annotations.h"

#ifndef _WIN32
#include <atomic>
#include <pthread.h>
#endif

// The owning thread may lock again; each Lock needs its Unlock. The thread-safety analysis
// knows no re-entry: it reports a second hold that it sees within one function.
class CAPABILITY("mutex") CCritSec {
public:
    CCritSec();
    ~CCritSec();
    CCritSec(const CCritSec&) = delete;
    CCritSec& operator=(const CCritSec&) = delete;

    void Lock() ACQUIRE();
    void Unlock() RELEASE();
    // For code that runs under a lock its caller took through another name (a pin under its
    // filter's lock): the analysis takes the lock as held from here, and debug builds check
    // that the calling thread holds it.
    void AssertHeld() const ASSERT_CAPABILITY(this);

private:
    friend class CritSecCondVar; // lets the lock go while it waits

#ifdef _WIN32
    CRITICAL_SECTION section;
#else
    // The contended paths of Lock and Unlock.
    void WaitForLock();
    void WakeWaiter();

    static constexpr int kFree = 0;
    static constexpr int kHeld = 1;
    static constexpr int kHeldWithSleepers = 2; // a thread may sleep waiting for it
    std::atomic<int> state{kFree};
    // The holder, or 0. Only the holder stores its own id here, so a thread that reads its
    // own id holds the lock, whatever other threads are doing.
    std::atomic<pthread_t> owner{0};
    unsigned depth = 0; // touched by the holder only
#endif
};

#ifndef _WIN32
// Inline: entered at every packet by the threads that pass packets and samples along.
inline void CCritSec::Lock() {
    const pthread_t self = pthread_self();
    if (owner.load(std::memory_order_relaxed) == self) {
        ++depth;
        return;
    }
    int expected = kFree;
    if (!state.compare_exchange_strong(expected, kHeld, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
        WaitForLock();
    }
    owner.store(self, std::memory_order_relaxed);
    depth = 1;
}

inline void CCritSec::Unlock() {
    if (--depth > 0) {
        return;
    }
    owner.store(0, std::memory_order_relaxed);
    if (state.exchange(kFree, std::memory_order_release) == kHeldWithSleepers) {
        WakeWaiter();
    }
}
#endif

class SCOPED_CAPABILITY CAutoLock {
public:
    explicit CAutoLock(CCritSec* lock) ACQUIRE(lock) : held(lock) { held->Lock(); }
    ~CAutoLock() RELEASE() { held->Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CCritSec* const held;
};
