/*
 * Reads a key frame's width and height straight from its leading header bytes, giving no value for
 * anything else. The VP8 reader works at fixed byte offsets after one length check, while the VP9
 * reader walks a bit field whose layout depends on the profile and colour space, and tests for
 * overrun once at the end.
 */
#include "flv/vpx_frame_size.h"

#include "flv/span_bit_reader.h"

namespace {

constexpr std::size_t kVp8KeyFrameHeaderSize = 10;
constexpr std::uint8_t kVp8StartCode[] = {0x9D, 0x01, 0x2A};
constexpr std::uint32_t kVp8SizeMask = 0x3FFF; // the two top bits are the scaling
constexpr std::uint32_t kVp9FrameMarker = 2;
constexpr std::uint32_t kVp9SyncCode = 0x498342;
constexpr std::uint32_t kVp9ColorSpaceRgb = 7;

// The caller must ensure that at + 1 lies inside the span; the 10-byte minimum covers the highest
// offset used, 9.
std::uint32_t LoadLittle16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return bytes[at] | (std::uint32_t{bytes[at + 1]} << 8);
}

// color_config() of 6.2.2.
void SkipVp9ColorConfig(SpanBitReader& bits, std::uint32_t profile) {
    if (profile >= 2) {
        bits.Skip(1); // ten_or_twelve_bit
    }
    const bool subsampled = profile == 1 || profile == 3;
    // The colour space decides what follows: for profile 1, three more bits after the range bit
    // normally, but a single bit in all for RGB.
    if (bits.Bits(3) != kVp9ColorSpaceRgb) {
        bits.Skip(1);                  // color_range
        bits.Skip(subsampled ? 3 : 0); // subsampling_x, subsampling_y, reserved_zero
    } else {
        bits.Skip(subsampled ? 1 : 0); // reserved_zero
    }
}

} // namespace

std::optional<VpxFrameSize> ReadVp8KeyFrameSize(std::span<const std::uint8_t> frame) {
    if (frame.size() < kVp8KeyFrameHeaderSize || (frame[0] & 1) != 0) {
        return std::nullopt; // short, or an inter frame
    }
    for (std::size_t i = 0; i < sizeof(kVp8StartCode); ++i) {
        if (frame[3 + i] != kVp8StartCode[i]) {
            return std::nullopt;
        }
    }
    // Bytes 0x80 0x42 load as 0x4280, and the mask drops the scaling bits to leave 0x280, a width
    // of 640.
    const VpxFrameSize size{LoadLittle16(frame, 6) & kVp8SizeMask,
                            LoadLittle16(frame, 8) & kVp8SizeMask};
    if (size.width == 0 || size.height == 0) {
        return std::nullopt;
    }
    return size;
}

std::optional<VpxFrameSize> ReadVp9KeyFrameSize(std::span<const std::uint8_t> frame) {
    SpanBitReader bits(frame);
    if (bits.Bits(2) != kVp9FrameMarker) {
        return std::nullopt;
    }
    const std::uint32_t low = bits.Bit();
    // The low profile bit comes first in the stream, so the bits 0 then 1 mean profile 2.
    const std::uint32_t profile = (bits.Bit() << 1) | low;
    if (profile == 3) {
        bits.Skip(1); // reserved_zero
    }
    if (bits.Bit() != 0 || bits.Bit() != 0) {
        return std::nullopt; // show_existing_frame, or frame_type not KEY_FRAME
    }
    bits.Skip(2); // show_frame, error_resilient_mode
    if (bits.Bits(24) != kVp9SyncCode) {
        return std::nullopt;
    }
    SkipVp9ColorConfig(bits, profile);
    // The fields hold the size less one, so 1919 means 1920 and zero cannot occur. Braces
    // guarantee left-to-right evaluation, so width is read before height.
    const VpxFrameSize size{bits.Bits(16) + 1, bits.Bits(16) + 1};
    if (bits.Overrun()) {
        return std::nullopt;
    }
    return size;
}
