// CCritSec, a re-entrant lock, and CAutoLock, which holds one for a scope.
#pragma once

#include "platform/wintypes.h"

#ifndef _WIN32
#include <mutex>
#endif

// The owning thread may lock again; each Lock needs its Unlock.
class CCritSec {
public:
    CCritSec();
    ~CCritSec();
    CCritSec(const CCritSec&) = delete;
    CCritSec& operator=(const CCritSec&) = delete;

    void Lock();
    void Unlock();

private:
#ifdef _WIN32
    CRITICAL_SECTION section;
#else
    std::recursive_mutex mutex;
#endif
};

class CAutoLock {
public:
    explicit CAutoLock(CCritSec* lock) : held(lock) { held->Lock(); }
    ~CAutoLock() { held->Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CCritSec* const held;
};
