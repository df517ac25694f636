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

CCritSec::CCritSec() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
#ifdef PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP
    // glibc's adaptive mutex spins before it sleeps.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
#endif
    pthread_mutex_init(&mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

CCritSec::~CCritSec() {
    pthread_mutex_destroy(&mutex);
}

void CCritSec::Lock() {
    const pthread_t self = pthread_self();
    if (owner.load(std::memory_order_relaxed) == self) {
        ++depth;
        return;
    }
    pthread_mutex_lock(&mutex);
    owner.store(self, std::memory_order_relaxed);
    depth = 1;
}

void CCritSec::Unlock() {
    if (--depth > 0) {
        return;
    }
    owner.store(0, std::memory_order_relaxed);
    pthread_mutex_unlock(&mutex);
}

void CCritSec::AssertHeld() const {
    assert(owner.load(std::memory_order_relaxed) == pthread_self());
}

#endif
