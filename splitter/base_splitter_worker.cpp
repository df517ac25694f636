// The worker thread's cycle, the filter-level flush and the seek hand-shake.
#include "splitter/base_splitter.h"

#include "platform/win32/thread_handle.h"
#include "splitter/base_splitter_output_pin.h"
#include "splitter/packet_sink.h"

#include <new>

DWORD CBaseSplitter::ThreadProc() {
    if (!DemuxInit()) {
        // Nothing will be demultiplexed; commands are still answered until the exit.
        for (;;) {
            const DWORD command = GetRequest();
            Reply(0);
            if (command == CMD_EXIT) {
                return 0;
            }
        }
    }
    resumeEvent.Set(); // the first cycle does not wait
    flushing = false;
    bool serving = false;
    for (;;) {
        RunCycle(serving);
        const DWORD command = GetRequest();
        if (command == CMD_EXIT) {
            Reply(0);
            return 0;
        }
        serving = true;
    }
}

void CBaseSplitter::RunCycle(bool serving) {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
    // The delivery threads with it: the flow control raises them again only when the
    // recorded priority says they are lowered.
    ApplyDeliveryPriority(PriorityChange::kNormal);
    PositionSegment(serving);
    if (serving) {
        Reply(0); // the seeking thread goes on to end the flush
    }
    resumeEvent.Wait();
    DemuxSegment();
    QueueEndOfStream();
}

void CBaseSplitter::PositionSegment(bool serving) {
    if (serving) {
        ResetSegmentState();
    }
    segmentStart = newStart;
    segmentStop = newStop;
    DemuxSeek(segmentStart);
}

void CBaseSplitter::DemuxSegment() {
    try {
        AnnounceSegment();
        // A loop that asks to be called again is not called again once a command is pending.
        do {
            discontinuitySent.clear();
        } while (!DemuxLoop() && !CheckRequest(nullptr));
    } catch (const std::bad_alloc&) {
        // Without memory this cycle ends early; the worker lives on for the next command.
    }
}

void CBaseSplitter::AnnounceSegment() {
    activePins.clear();
    activePins.reserve(outputPins.size());
    queueLevels.reserve(outputPins.size());
    recency.Restart(outputPins.size());
    for (const auto& pin : outputPins) {
        if (flushing) {
            break;
        }
        if (packetSink) {
            activePins.push_back(pin.get());
        } else if (pin->IsConnected()) {
            activePins.push_back(pin.get());
            pin->DeliverNewSegment(segmentStart, segmentStop, rate);
        }
    }
    if (packetSink) {
        packetSink->NewSegment(segmentStart, segmentStop);
    }
}

void CBaseSplitter::QueueEndOfStream() {
    for (CBaseSplitterOutputPin* pin : activePins) {
        if (CheckRequest(nullptr)) {
            return;
        }
        // A pin that refuses the marker has already stopped delivering; nothing is left to do.
        static_cast<void>(pin->EnqueuePacket(nullptr));
    }
}

// Here and not on the seeking thread: until the worker takes the command, the old cycle may
// still route a packet that sets the thumbnail offset or takes the parameter-set request.
void CBaseSplitter::ResetSegmentState() {
    thumbnailKeyframeSeen = false;
    thumbnailTimeOffset = 0;
    resendParameterSets = 1;
}

void CBaseSplitter::DeliverBeginFlush() {
    flushing = true;
    for (const auto& pin : outputPins) {
        pin->DeliverBeginFlush();
    }
}

void CBaseSplitter::DeliverEndFlush() {
    for (const auto& pin : outputPins) {
        pin->DeliverEndFlush();
    }
    flushing = false;
    resumeEvent.Set();
}

HRESULT CBaseSplitter::SetPositionsInternal(const void* caller, LONGLONG* current,
                                            DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
    CAutoLock guard(this);
    SeekDecision decision;
    try {
        decision = lastSeek.Evaluate(caller, current, currentFlags, stop, stopFlags,
                                     currentPosition, segmentStop);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (!decision.carryOut) {
        return S_OK;
    }
    currentPosition = decision.target;
    newStart = decision.target;
    newStop = decision.targetStop;
    if (ThreadExists()) {
        DeliverBeginFlush();
        CallWorker(CMD_SEEK); // the worker resets the segment state as it takes the command
        DeliverEndFlush();
    }
    // Stopped: the first cycle after the next Pause starts at newStart.
    return S_OK;
}
