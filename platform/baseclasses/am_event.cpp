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

#include <chrono>

CAMEvent::CAMEvent(BOOL manualReset) : manualReset(manualReset != FALSE) {}
CAMEvent::~CAMEvent() = default;

void CAMEvent::Set() {
    std::lock_guard lock(mutex);
    signalled = true;
    // One waiter is enough for an auto-reset event: it consumes the signal.
    if (manualReset) {
        changed.notify_all();
    } else {
        changed.notify_one();
    }
}

void CAMEvent::Reset() {
    std::lock_guard lock(mutex);
    signalled = false;
}

BOOL CAMEvent::Wait(DWORD timeoutMs) {
    std::unique_lock lock(mutex);
    const auto isSignalled = [this] { return signalled; };
    if (timeoutMs == INFINITE) {
        changed.wait(lock, isSignalled);
    } else if (!changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), isSignalled)) {
        return FALSE;
    }
    if (!manualReset) {
        signalled = false;
    }
    return TRUE;
}

#endif
