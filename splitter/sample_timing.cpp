#include "splitter/sample_timing.h"

#include "splitter/reference_time.h"

#include <cmath>

namespace {

// 2^63: the first double past the top of the 64-bit range.
constexpr double kTwoToThe63 = 9223372036854775808.0;

} // namespace

REFERENCE_TIME DivideTimeByRate(REFERENCE_TIME time, double rate) {
    const double scaled = static_cast<double>(time) / rate;
    if (std::isnan(scaled)) {
        return time;
    }
    if (scaled >= kTwoToThe63) {
        return kMaxTime;
    }
    // Doubles above -2^63 are at least 1024 above it, so the conversion cannot reach kNoTime.
    if (scaled <= -kTwoToThe63) {
        return kMinTime;
    }
    return static_cast<REFERENCE_TIME>(scaled); // truncates toward zero
}

bool IsPrerollTime(REFERENCE_TIME startTime) {
    return startTime != kNoTime && startTime < 0;
}

SegmentTimes RebaseOnSegment(REFERENCE_TIME startTime, REFERENCE_TIME stopTime,
                             REFERENCE_TIME segmentStart, bool keyframeSeek) {
    if (keyframeSeek && startTime < segmentStart) {
        return SegmentTimes{0, 0, startTime};
    }
    return SegmentTimes{RebaseTime(startTime, segmentStart), RebaseTime(stopTime, segmentStart),
                        segmentStart};
}
