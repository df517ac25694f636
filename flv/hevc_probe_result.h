// What the start-code probe of a CodecID-13 HEVC stream found, read by the demux loop and
// the index seek. The values are those the filter's state has always held.
#pragma once

#include <cstdint>

enum class HevcProbeResult : std::int32_t {
    kLengthPrefixed = 1, // also every failure of the probe, and the state before it runs
    kStartCodes = 2,     // the payloads already carry start codes
};
