// Reference-time constants and overflow-safe arithmetic on times.
//
// Seek values come from the host and packet times from the file, so sums and differences of
// times saturate at the ends of the 64-bit range instead of overflowing.
#pragma once

#include "platform/sdk/wintypes.h"

#include <limits>

// A missing timestamp.
inline constexpr REFERENCE_TIME kNoTime = std::numeric_limits<REFERENCE_TIME>::min();

inline constexpr REFERENCE_TIME kMaxTime = std::numeric_limits<REFERENCE_TIME>::max();
// The smallest value a present timestamp may take: one above kNoTime, so that arithmetic on
// a real time never turns it into the missing one.
inline constexpr REFERENCE_TIME kMinTime = kNoTime + 1;

// a + b, saturated to the 64-bit range.
constexpr REFERENCE_TIME SaturatingAdd(REFERENCE_TIME a, REFERENCE_TIME b) {
    if (b > 0 && a > kMaxTime - b) {
        return kMaxTime;
    }
    if (b < 0 && a < kNoTime - b) {
        return kNoTime;
    }
    return a + b;
}

// a - b, saturated to the 64-bit range.
constexpr REFERENCE_TIME SaturatingSub(REFERENCE_TIME a, REFERENCE_TIME b) {
    if (b < 0 && a > kMaxTime + b) {
        return kMaxTime;
    }
    if (b > 0 && a < kNoTime + b) {
        return kNoTime;
    }
    return a - b;
}

// A present time moved to a new origin; the result stays a present time.
constexpr REFERENCE_TIME RebaseTime(REFERENCE_TIME time, REFERENCE_TIME origin) {
    const REFERENCE_TIME moved = SaturatingSub(time, origin);
    return moved < kMinTime ? kMinTime : moved;
}
