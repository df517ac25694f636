// Output pin bookkeeping, packet routing and flow control.
#include "splitter/base_splitter.h"

#include "platform/win32/thread_handle.h"
#include "splitter/base_splitter_output_pin.h"
#include "splitter/packet_sink.h"
#include "splitter/sample_timing.h"

#include <algorithm>
#include <new>

HRESULT CBaseSplitter::AttachOutputPin(DWORD trackNumber,
                                       std::unique_ptr<CBaseSplitterOutputPin> pin) {
    if (!pin) {
        return E_INVALIDARG;
    }
    CAutoLock guard(&pinMapLock);
    try {
        // Reserved before the map is touched: if this throws, no map entry is left pointing at a
        // pin that is destroyed on return. A track number already in the map is redirected to the
        // new pin, while the earlier pin stays in outputPins.
        outputPins.reserve(outputPins.size() + 1);
        pinByTrack[trackNumber] = pin.get();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    outputPins.push_back(std::move(pin)); // capacity is reserved: cannot throw
    outputPinCount = static_cast<int>(outputPins.size());
    // Makes the routed pin cache stale, so that the next FindRoutedPin refills it from the changed
    // map.
    IncrementPinVersion();
    return S_OK;
}

CBaseSplitterOutputPin* CBaseSplitter::FindOutputPin(DWORD trackNumber) {
    CAutoLock guard(&pinMapLock);
    const auto found = pinByTrack.find(trackNumber);
    return found == pinByTrack.end() ? nullptr : found->second;
}

CBaseSplitterOutputPin* CBaseSplitter::FindRoutedPin(DWORD trackNumber) {
    // Read before the lock is taken: if a pin is attached in between, the refilled cache carries
    // the older version and is merely refilled again next time. While the version is unchanged, a
    // lookup takes no lock.
    const LONG version = GetPinVersion();
    if (!routedPins.IsCurrent(version)) {
        CAutoLock guard(&pinMapLock);
        routedPins.Refill(pinByTrack, version);
    }
    return routedPins.Find(trackNumber);
}

void CBaseSplitter::DropActivePin(const CBaseSplitterOutputPin* pin) {
    activePins.erase(std::remove(activePins.begin(), activePins.end(), pin), activePins.end());
}

HRESULT CBaseSplitter::RoutePacket(PacketPtr packet) {
    if (!packet) {
        return E_POINTER;
    }
    CBaseSplitterOutputPin* pin = FindRoutedPin(packet->trackNumber);
    // With a packet sink the pin need not be connected, but it must still be active. Otherwise the
    // packet is dropped with S_FALSE.
    if (!pin || (!packetSink && !pin->IsConnected()) || !IsActivePin(pin)) {
        return S_FALSE;
    }
    if (packet->startTime != kNoTime) {
        // Position and recency take the packet's own start time, before it is rebased on the
        // segment below. Packets without a time skip this whole block.
        currentPosition = packet->startTime;
        recency.Record(pin, packet->startTime);
        const SegmentTimes times =
            RebaseOnSegment(packet->startTime, packet->stopTime, segmentStart, keyframeSeek != 0);
        segmentStart = times.segmentStart;
        packet->startTime = times.startTime;
        packet->stopTime = times.stopTime;
        if (keyframeSeek != 0) {
            keyframeSeek = 0;
        }
    }
    // Copied now because the packet is moved away before the track number is needed again.
    const DWORD track = packet->trackNumber;
    const bool firstOfTrack = std::find(discontinuitySent.begin(), discontinuitySent.end(),
                                        track) == discontinuitySent.end();
    if (firstOfTrack) {
        packet->discontinuity = TRUE;
    }
    const HRESULT hr = packetSink ? packetSink->Receive(std::move(packet), segmentStart)
                                  : pin->EnqueuePacket(std::move(packet));
    // S_FALSE counts here as well as failures. With two active pins, the first to refuse is
    // dropped and the caller still sees S_OK; when the last one refuses, its result is returned.
    if (hr != S_OK) {
        // This stream is no longer fed; the others go on.
        DropActivePin(pin);
        return activePins.empty() ? hr : S_OK;
    }
    // Recorded only after the packet was accepted, so a refused first packet does not use up the
    // track's discontinuity mark.
    if (firstOfTrack) {
        try {
            discontinuitySent.push_back(track);
        } catch (const std::bad_alloc&) {
            // The next packet of the track is marked as a discontinuity again.
        }
    }
    return S_OK;
}

QueueLevel CBaseSplitter::LevelOf(const CBaseSplitterOutputPin* pin,
                                  const CBaseSplitterOutputPin* target,
                                  REFERENCE_TIME bound) const {
    const PacketQueue& queue = pin->Queue();
    QueueLevel level{queue.Count(), queue.ByteSize(), pin->SparseWhileActive(), false,
                     pin == target};
    // Quiet means a nearly empty queue whose stream has been silent for longer than the bound. A
    // bound of 0 or a sparse stream rules it out.
    level.quiet = bound > 0 && !level.sparse && IsBelowDryLevels(level.count, level.bytes) &&
                  recency.Silence(pin) > bound;
    return level;
}

FlowDecision CBaseSplitter::DecideFlow(const CBaseSplitterOutputPin* target) {
    const REFERENCE_TIME bound = queueTimeBound;
    // Most packets are settled by the target's own level: the others' are not gathered. A
    // target that is the only active queue admits itself whatever its span.
    const bool only = target && activePins.size() == 1 && activePins.front() == target;
    const bool targetActive = only || (target && IsActivePin(target));
    // With a bound of 500 ms, a target queue spanning 600 ms is too long, unless it is the only
    // active one.
    const bool targetSpansTooLong =
        !only && bound > 0 && target && target->Queue().TimeSpan() > bound;
    if (targetActive) {
        if (const std::optional<FlowDecision> early =
                DecideFromTarget(LevelOf(target, target, bound), activePins.size(),
                                 deliveryPriority, targetSpansTooLong)) {
            return *early;
        }
    }
    queueLevels.clear(); // its capacity was reserved for every output pin
    for (const CBaseSplitterOutputPin* pin : activePins) {
        queueLevels.push_back(LevelOf(pin, target, bound));
    }
    return DecideQueuesNeedData(queueLevels, deliveryPriority, targetSpansTooLong);
}

// Asking also acts: the decision may change the delivery threads' priority. An output pin's
// EnqueuePacket asks again after each wait for queue space.
bool CBaseSplitter::QueuesNeedData(const CBaseSplitterOutputPin* target) {
    const FlowDecision decision = DecideFlow(target);
    ApplyDeliveryPriority(decision.priorityChange);
    return decision.needData;
}

void CBaseSplitter::ApplyDeliveryPriority(PriorityChange change) {
    if (change == PriorityChange::kNone) {
        return;
    }
    const LONG priority = change == PriorityChange::kBelowNormal ? kDeliveryPriorityBelowNormal
                                                                 : kDeliveryPriorityNormal;
    // Goes over all output pins, not just the active ones; a pin without a thread handle is
    // skipped.
    for (const auto& pin : outputPins) {
        if (const HANDLE thread = pin->GetThreadHandle()) {
            SetThreadPriority(thread, priority);
        }
    }
    // Fed back into the next flow decision as the current priority.
    deliveryPriority = priority;
}
