#include "platform/am_event.h"

#ifdef _WIN32

CAMEvent::CAMEvent(BOOL manualReset) : event(CreateEventW(nullptr, manualReset, FALSE, nullptr)) {}
CAMEvent::~CAMEvent() {
    if (event)
        CloseHandle(event);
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
    signalledSeen.store(true, std::memory_order_release);
    // One waiter is enough for an auto-reset event: it consumes the signal.
    if (manualReset)
        changed.notify_all();
    else
        changed.notify_one();
}

void CAMEvent::Reset() {
    std::lock_guard lock(mutex);
    signalled = false;
    signalledSeen.store(false, std::memory_order_release);
}

BOOL CAMEvent::Wait(DWORD timeoutMs) {
    // A set manual-reset event releases every waiter without changing, so seeing it set is
    // the whole wait; an auto-reset one must be consumed under the lock.
    if (manualReset && signalledSeen.load(std::memory_order_acquire))
        return TRUE;
    std::unique_lock lock(mutex);
    const auto isSignalled = [this] { return signalled; };
    if (timeoutMs == INFINITE)
        changed.wait(lock, isSignalled);
    else if (!changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), isSignalled))
        return FALSE;
    if (!manualReset) {
        signalled = false;
        signalledSeen.store(false, std::memory_order_release);
    }
    return TRUE;
}

#endif
