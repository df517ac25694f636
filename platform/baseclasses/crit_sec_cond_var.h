// CritSecCondVar: a condition variable that waits with a CCritSec held once, for sections
// that are entered at every sample and wait only now and then: taking a CCritSec costs less
// than taking a Mutex. A wait may end without a notify: callers wait in a loop on their
// condition.
#pragma once

#include "platform/baseclasses/crit_sec.h"

#ifndef _WIN32
#include <atomic>
#endif

class CritSecCondVar {
public:
    CritSecCondVar() = default;
    CritSecCondVar(const CritSecCondVar&) = delete;
    CritSecCondVar& operator=(const CritSecCondVar&) = delete;

    // Lets `lock` go while waiting for a notify; holds it again on return. The calling
    // thread holds it once, not re-entered.
    void Wait(CCritSec& lock) REQUIRES(lock);
    void NotifyOne() noexcept;
    void NotifyAll() noexcept;

private:
#ifdef _WIN32
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
#else
    // Moves at every notify: a waiter sleeps only while it holds what it read under the lock,
    // so a notify between its read and its sleep is never lost.
    std::atomic<int> generation{0};
#endif
};
