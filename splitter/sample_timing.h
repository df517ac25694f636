// Time rules for a sample leaving an output pin, and for a packet entering the segment.
#pragma once

#include "platform/sdk/wintypes.h"

// `time` divided by the playback rate in double precision, truncated toward zero. The result
// is saturated to the range of present times (never kNoTime); a rate that gives no number
// leaves the time unchanged.
REFERENCE_TIME DivideTimeByRate(REFERENCE_TIME time, double rate);

// DivideTimeByRate, without the floating-point work for the usual rate of 1 where it gives
// the time back exactly: for times that a double holds without rounding.
inline REFERENCE_TIME ScaleTimeByRate(REFERENCE_TIME time, double rate) {
    constexpr REFERENCE_TIME kExactInDouble = REFERENCE_TIME{1} << 53;
    if (rate == 1.0 && time >= -kExactInDouble && time <= kExactInDouble) {
        return time;
    }
    return DivideTimeByRate(time, rate);
}

// Samples whose start lies before the segment start are delivered as preroll.
bool IsPrerollTime(REFERENCE_TIME startTime);

// A timed packet's times re-based on the segment start, and the segment start that results.
struct SegmentTimes {
    REFERENCE_TIME startTime = 0;
    REFERENCE_TIME stopTime = 0;
    REFERENCE_TIME segmentStart = 0;
};

// For a packet whose start time is present. With the keyframe seek armed, a packet before the
// segment start moves the segment start back to itself and begins the segment at time 0;
// otherwise both times become relative to the segment start. The caller disarms the
// keyframe seek afterwards in either case.
SegmentTimes RebaseOnSegment(REFERENCE_TIME startTime, REFERENCE_TIME stopTime,
                             REFERENCE_TIME segmentStart, bool keyframeSeek);
