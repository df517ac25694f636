/*
 * Turns a seek request's optional start and stop into absolute times and decides whether the seek
 * has to be carried out. The new start is worked out first, because an incremental stop counts
 * from it. Evaluate then drops a request that changes nothing, then one that repeats the last
 * accepted target from a further caller. The remembered target and its callers carry over between
 * calls, so the answer depends on the order of the requests.
 */
#include "splitter/seek_request.h"

#include "platform/sdk/dshow_interfaces.h"
#include "splitter/reference_time.h"

#include <algorithm>

namespace {

// Flags can carry modifier bits beside the positioning ones; unmasked, they would make the
// switches below miss their cases.
DWORD Positioning(DWORD flags) {
    return flags & AM_SEEKING_PositioningBitsMask;
}

REFERENCE_TIME NewStart(const LONGLONG* current, DWORD flags, REFERENCE_TIME currentPosition) {
    if (current == nullptr) {
        return currentPosition;
    }
    switch (Positioning(flags)) {
    case AM_SEEKING_AbsolutePositioning:
        return *current;
    // A start has only the current position to count from, so both modes give the same sum:
    // position 100 and offset -30 give 70.
    case AM_SEEKING_RelativePositioning:
    case AM_SEEKING_IncrementalPositioning:
        return SaturatingAdd(currentPosition, *current);
    default:
        return currentPosition;
    }
}

// Incremental stop positioning counts from the new start.
REFERENCE_TIME NewStop(const LONGLONG* stop, DWORD flags, REFERENCE_TIME segmentStop,
                       REFERENCE_TIME target) {
    if (stop == nullptr) {
        return segmentStop;
    }
    switch (Positioning(flags)) {
    case AM_SEEKING_AbsolutePositioning:
        return *stop;
    case AM_SEEKING_RelativePositioning:
        return SaturatingAdd(segmentStop, *stop);
    case AM_SEEKING_IncrementalPositioning:
        return SaturatingAdd(target, *stop);
    default:
        return segmentStop;
    }
}

} // namespace

SeekDecision SeekRequestMerger::Evaluate(const void* caller, const LONGLONG* current,
                                         DWORD currentFlags, const LONGLONG* stop, DWORD stopFlags,
                                         REFERENCE_TIME currentPosition,
                                         REFERENCE_TIME segmentStop) {
    SeekDecision ignored;
    // A value whose own flags hold no positioning can still pass here; it then resolves to the
    // present position or stop and is dropped by the comparison below.
    if ((current == nullptr && stop == nullptr) ||
        (Positioning(currentFlags) == 0 && Positioning(stopFlags) == 0)) {
        return ignored;
    }
    const REFERENCE_TIME target = NewStart(current, currentFlags, currentPosition);
    const REFERENCE_TIME targetStop = NewStop(stop, stopFlags, segmentStop, target);
    if (target == currentPosition && targetStop == segmentStop) {
        return ignored;
    }
    // After A's seek to 50 is accepted, B's request for 50 is merged. If B asks once more, B is
    // already listed, so the seek is carried out and the list restarts with B alone.
    if (target == lastSeekStart && targetStop == lastSeekStop &&
        std::find(lastSeekCallers.begin(), lastSeekCallers.end(), caller) ==
            lastSeekCallers.end()) {
        lastSeekCallers.push_back(caller);
        return ignored;
    }
    std::vector<const void*> callers{caller}; // may throw before anything has changed
    lastSeekCallers = std::move(callers);
    lastSeekStart = target;
    lastSeekStop = targetStop;
    return SeekDecision{true, target, targetStop};
}
