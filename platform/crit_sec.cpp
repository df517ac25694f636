/*
 * Implements the re-entrant lock with a critical section on Windows and a std::recursive_mutex
 * elsewhere; both let the owning thread lock again.
 */
#include "platform/crit_sec.h"

#ifdef _WIN32

CCritSec::CCritSec() {
    InitializeCriticalSection(&section);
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

#else

CCritSec::CCritSec() = default;
CCritSec::~CCritSec() = default;
void CCritSec::Lock() {
    mutex.lock();
}
void CCritSec::Unlock() {
    mutex.unlock();
}

#endif
