// CAMEvent: a Win32 event. A manual-reset event stays signalled until Reset and releases
// every waiter; an auto-reset event releases exactly one waiter (or one successful Check)
// per Set and is non-signalled again afterwards.
#pragma once

#include "platform/sdk/wait_codes.h"
#include "platform/sdk/wintypes.h"

#ifndef _WIN32
#include <condition_variable>
#include <mutex>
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
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false; // guarded by mutex
#endif
};
