/*
 * Lets a thread holding a CCritSec sleep until another thread notifies it, and takes the lock back
 * before returning. On Windows the system condition variable does the work. Elsewhere the
 * generation counter is the futex word: a notify moves it first, then wakes one sleeper or all of
 * them.
 */
#include "platform/baseclasses/crit_sec_cond_var.h"

#ifdef _WIN32

void CritSecCondVar::Wait(CCritSec& lock) {
    SleepConditionVariableCS(&changed, &lock.section, INFINITE);
}

void CritSecCondVar::NotifyOne() noexcept {
    WakeConditionVariable(&changed);
}

void CritSecCondVar::NotifyAll() noexcept {
    WakeAllConditionVariable(&changed);
}

#else

#include <cassert>
#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

long Futex(std::atomic<int>& word, int operation, int value) {
    static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free);
    return syscall(SYS_futex, reinterpret_cast<int*>(&word), operation, value, nullptr, nullptr, 0);
}

} // namespace

void CritSecCondVar::Wait(CCritSec& lock) {
    assert(lock.depth == 1); // a re-entered hold would not let the lock go
    const int seen = generation.load(std::memory_order_relaxed);
    lock.Unlock();
    // The kernel sleeps only if the word still equals seen: with 7 read and a notify making it 8,
    // the call returns at once.
    Futex(generation, FUTEX_WAIT_PRIVATE, seen);
    lock.Lock();
}

void CritSecCondVar::NotifyOne() noexcept {
    generation.fetch_add(1, std::memory_order_relaxed);
    Futex(generation, FUTEX_WAKE_PRIVATE, 1);
}

void CritSecCondVar::NotifyAll() noexcept {
    generation.fetch_add(1, std::memory_order_relaxed);
    Futex(generation, FUTEX_WAKE_PRIVATE, INT_MAX);
}

#endif
