// IVF, the container of the VP8, VP9 and AV1 reference tools: a 32-byte file header, then
// each frame behind a 12-byte header of its size and presentation time. All fields are
// little-endian.
#pragma once

#include "platform/sdk/wintypes.h"

#include <array>
#include <cstdint>
#include <span>

constexpr std::size_t kIvfFileHeaderSize = 32;
constexpr std::size_t kIvfFrameHeaderSize = 12;

// One tick is `numerator / denominator` seconds (the header's "scale" and "rate").
struct IvfTimeBase {
    std::uint32_t denominator = 1000;
    std::uint32_t numerator = 1;
};

struct IvfStreamInfo {
    std::uint32_t fourcc = 0; // "VP80", "VP90" or "AV01"
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    IvfTimeBase timeBase;
    std::uint32_t frameCount = 0;
};

std::array<std::uint8_t, kIvfFileHeaderSize> IvfFileHeader(const IvfStreamInfo& info);
std::array<std::uint8_t, kIvfFrameHeaderSize> IvfFrameHeader(std::uint32_t frameSize,
                                                             std::int64_t pts);

// The coarsest tick that states every one of `times` (100 ns units) exactly: a whole number of
// 100 ns units that divides one second, so that ordinary files get 1/1000 (or their frame
// rate, e.g. 1/25), and sub-millisecond times keep their 100 ns. In 100 ns units.
REFERENCE_TIME IvfTickOf(std::span<const REFERENCE_TIME> times);
IvfTimeBase IvfTimeBaseOf(REFERENCE_TIME tick);
