// The picture size of a VP8 or VP9 key frame, from the frame's own header: VP8 (RFC 6386
// 9.1) and VP9 (the VP9 bitstream format, 6.2, uncompressed_header). The configuration
// record of either codec carries no size.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

struct VpxFrameSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// None when the frame is not a key frame or its header is cut short.
std::optional<VpxFrameSize> ReadVp8KeyFrameSize(std::span<const std::uint8_t> frame);
std::optional<VpxFrameSize> ReadVp9KeyFrameSize(std::span<const std::uint8_t> frame);
