// The target computation and merging rules of a seek request (IMediaSeeking::SetPositions on
// the filter or on any output pin).
//
// A seek that reaches the filter through several output pins with the same target is carried
// out once: the first caller's request is accepted, the same target from each further caller
// is merged into it, and the same caller asking again is carried out again.
//
// Not thread-safe: the filter consults it under its lock.
#pragma once

#include "platform/sdk/wintypes.h"

#include <limits>
#include <vector>

struct SeekDecision {
    bool carryOut = false; // false: nothing to do, the request succeeds as it is
    REFERENCE_TIME target = 0;
    REFERENCE_TIME targetStop = 0;
};

class SeekRequestMerger {
public:
    // Caller identities are only compared, never dereferenced. `current` and `stop` are
    // optional; only the positioning bits of the flags count, and nothing is written back.
    // Sums saturate at the ends of the 64-bit range. An accepted request becomes the last
    // seek. Throws std::bad_alloc when the caller list cannot grow; the state is then
    // unchanged.
    SeekDecision Evaluate(const void* caller, const LONGLONG* current, DWORD currentFlags,
                          const LONGLONG* stop, DWORD stopFlags, REFERENCE_TIME currentPosition,
                          REFERENCE_TIME segmentStop);

    REFERENCE_TIME LastSeekStart() const { return lastSeekStart; }
    REFERENCE_TIME LastSeekStop() const { return lastSeekStop; }

private:
    REFERENCE_TIME lastSeekStart = std::numeric_limits<REFERENCE_TIME>::min();
    REFERENCE_TIME lastSeekStop = std::numeric_limits<REFERENCE_TIME>::min();
    // Callers that asked for (lastSeekStart, lastSeekStop) since it was accepted.
    std::vector<const void*> lastSeekCallers;
};
