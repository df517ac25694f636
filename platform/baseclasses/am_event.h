// CAMEvent: a Win32 event. A manual-reset event stays signalled until Reset and releases
// every waiter; an auto-reset event releases exactly one waiter (or one successful Check)
// per Set and is non-signalled again afterwards.
#pragma once

#include "platform/sdk/wait_codes.h"
#include "platform/sdk/wintypes.h"

#ifndef _WIN32
#include "platform/win32/cond_var.h"
#include "platform/win32/mutex.h"
#endif

class CAMEvent {
public:
    // Created non-signalled.
    explicit CAMEvent(BOOL manualReset = FALSE);
    ~CAMEvent();
    CAMEvent(const CAMEvent&) = delete;
    CAMEvent& operator=(const CAMEvent&) = delete;

    void Set();
    void Reset();
    // TRUE when the event was signalled within the timeout (an auto-reset event is then
    // consumed); FALSE on timeout.
    BOOL Wait(DWORD timeoutMs = INFINITE);
    BOOL Check() { return Wait(0); }

private:
#ifdef _WIN32
    HANDLE event;
#else
    const bool manualReset;
    Mutex mutex;
    CondVar changed;
    bool signalled GUARDED_BY(mutex) = false;
#endif
};
