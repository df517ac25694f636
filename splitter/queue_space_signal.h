// QueueSpaceSignal: how the worker, refused by the flow control, waits until a delivery
// thread has taken enough from its queue to change the answer.
//
// The worker announces its wait, asks the flow control once more, and only then sleeps, so a
// take that comes between the refusal and the sleep is seen. A delivery thread signals
// once per batch it takes while the worker waits (see the output pin), and a flush or a
// delivery failure signals at once. The wait's timeout is a safety net for a signal missed
// because a level or the flag was read stale (the delivery side takes no fence per packet).
//
// Thread-safe.
#pragma once

#include "platform/baseclasses/am_event.h"
#include "platform/sdk/wintypes.h"

#include <atomic>

class QueueSpaceSignal {
public:
    // The safety net: how late a wake-up that no signal brings comes at most.
    static constexpr DWORD kTimeoutMs = 5;

    // Worker: before the last look at the levels that precedes Wait.
    void Announce() { waiting.store(true, std::memory_order_seq_cst); }
    // Worker: the last look admitted after all.
    void Withdraw() { waiting.store(false, std::memory_order_relaxed); }
    // Worker: sleeps until a signal or the timeout.
    void Wait() {
        event.Wait(kTimeoutMs);
        waiting.store(false, std::memory_order_relaxed);
    }

    // Delivery side: whether the worker waits (cheap enough for every packet).
    bool Waiting() const { return waiting.load(std::memory_order_seq_cst); }
    // Any thread: wakes a waiting worker; nothing when none waits.
    void Signal() {
        if (waiting.exchange(false, std::memory_order_seq_cst)) {
            event.Set();
        }
    }

private:
    std::atomic<bool> waiting{false};
    CAMEvent event; // auto-reset
};
