/*
 * An event with manual or automatic reset: a thin wrapper over the Win32 object on Windows, and
 * elsewhere a flag guarded by a mutex with a condition variable.
 */
#include "platform/baseclasses/am_event.h"

#ifdef _WIN32

CAMEvent::CAMEvent(BOOL manualReset) : event(CreateEventW(nullptr, manualReset, FALSE, nullptr)) {}
CAMEvent::~CAMEvent() {
    if (event) {
        CloseHandle(event);
    }
}
void CAMEvent::Set() {
    SetEvent(event);
}
void CAMEvent::Reset() {
    ResetEvent(event);
}
BOOL CAMEvent::Wait(DWORD timeoutMs) {
    return WaitForSingleObject(event, timeoutMs) == WAIT_OBJECT_0;
}

#else

CAMEvent::CAMEvent(BOOL manualReset) : manualReset(manualReset != FALSE) {}
CAMEvent::~CAMEvent() = default;

void CAMEvent::Set() {
    MutexLock lock(mutex);
    signalled = true;
    // One waiter is enough for an auto-reset event: it consumes the signal.
    if (manualReset) {
        changed.NotifyAll();
    } else {
        changed.NotifyOne();
    }
}

void CAMEvent::Reset() {
    MutexLock lock(mutex);
    signalled = false;
}

BOOL CAMEvent::Wait(DWORD timeoutMs) {
    MutexLock lock(mutex);
    // A fixed deadline keeps early wake-ups from lengthening the total wait.
    const auto deadline = timeoutMs == INFINITE ? CondVar::kNoDeadline
                                                : std::chrono::steady_clock::now() +
                                                      std::chrono::milliseconds(timeoutMs);
    while (!signalled && changed.WaitUntil(mutex, deadline)) {
    }
    // The flag decides, not the reason the loop ended, so a signal that arrives just at the
    // deadline still counts.
    if (!signalled) {
        return FALSE;
    }
    // Cleared under the mutex, so one Set releases at most one waiter.
    if (!manualReset) {
        signalled = false;
    }
    return TRUE;
}

#endif
