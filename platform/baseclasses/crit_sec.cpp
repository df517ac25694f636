#include "platform/baseclasses/crit_sec.h"

#include <cassert>

#ifdef _WIN32

namespace {
// What the Win32 heap manager uses for its own critical sections.
constexpr DWORD kSpinCount = 4000;
} // namespace

CCritSec::CCritSec() {
    InitializeCriticalSectionAndSpinCount(&section, kSpinCount);
}
CCritSec::~CCritSec() {
    DeleteCriticalSection(&section);
}
void CCritSec::Lock() {
    EnterCriticalSection(&section);
}
void CCritSec::Unlock() {
    LeaveCriticalSection(&section);
}
void CCritSec::AssertHeld() const {
    // The section records its owner's thread id in a HANDLE-typed field.
    assert(reinterpret_cast<DWORD_PTR>(section.OwningThread) == GetCurrentThreadId());
}

#else

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// About as long as glibc's adaptive mutex spins before it sleeps.
constexpr int kSpins = 100;

int* FutexWord(std::atomic<int>& state) {
    static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free);
    return reinterpret_cast<int*>(&state);
}

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

CCritSec::CCritSec() = default;

CCritSec::~CCritSec() = default;

void CCritSec::WaitForLock() {
    for (int spin = 0; spin < kSpins; ++spin) {
        // Wait on a plain read: the exchange would move the cache line at every try.
        int expected = kFree;
        if (state.load(std::memory_order_relaxed) == kFree &&
            state.compare_exchange_weak(expected, kHeld, std::memory_order_acquire,
                                        std::memory_order_relaxed)) {
            return;
        }
        CpuRelax();
    }
    // Taken as held with sleepers, since this thread cannot tell whether others sleep too:
    // its Unlock then wakes the next one.
    while (state.exchange(kHeldWithSleepers, std::memory_order_acquire) != kFree) {
        syscall(SYS_futex, FutexWord(state), FUTEX_WAIT_PRIVATE, kHeldWithSleepers, nullptr,
                nullptr, 0);
    }
}

void CCritSec::WakeWaiter() {
    syscall(SYS_futex, FutexWord(state), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void CCritSec::AssertHeld() const {
    assert(owner.load(std::memory_order_relaxed) == pthread_self());
}

#endif
