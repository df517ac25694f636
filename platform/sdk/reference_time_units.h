// The units of REFERENCE_TIME (100 ns), for converting the milliseconds and seconds of files
// and users. Ours on both systems: the system headers define REFERENCE_TIME but no such
// constants, so they live beside it here rather than inside the types header that stands in
// for the system's.
#pragma once

#include "platform/sdk/wintypes.h"

inline constexpr REFERENCE_TIME kReferenceTimePerMs = 10'000;
inline constexpr REFERENCE_TIME kReferenceTimePerSecond = 1'000 * kReferenceTimePerMs;

// A time in seconds, as a person reads it.
constexpr double ReferenceTimeToSeconds(REFERENCE_TIME time) {
    return static_cast<double>(time) / static_cast<double>(kReferenceTimePerSecond);
}
