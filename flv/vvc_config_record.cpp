/*
 * Walks the start of a VVC configuration record bit by bit to reach the NAL length size and, past
 * a variable-length profile block, the largest picture size. Skipped lengths must match the record
 * exactly, or every later field is misread.
 */
#include "flv/vvc_config_record.h"

#include "flv/span_bit_reader.h"

namespace {

// VvcPTLRecord(num_sublayers) of 11.2.4.2.2.
void SkipPtlRecord(SpanBitReader& bits, std::uint32_t sublayers) {
    bits.Skip(2);
    const std::uint32_t constraintBytes = bits.Bits(6);
    bits.Skip(7 + 1 + 8); // general_profile_idc, general_tier_flag, general_level_idc
    bits.Skip(8 * static_cast<std::size_t>(constraintBytes)); // flags and constraint info
    std::uint32_t levelsPresent = 0;
    // There is one flag for each sublayer but the highest; with 3 sublayers, two flags are read
    // and six padding bits skipped.
    for (std::uint32_t i = 0; i + 1 < sublayers; ++i) {
        levelsPresent += bits.Bit();
    }
    if (sublayers > 1) {
        bits.Skip(9 - sublayers); // ptl_reserved_zero_bit up to the byte
    }
    // Each flag that was set adds one level byte here.
    bits.Skip(8 * static_cast<std::size_t>(levelsPresent));
    bits.Skip(32 * static_cast<std::size_t>(bits.Bits(8))); // sub-profiles
}

} // namespace

std::optional<VvcConfigInfo> ReadVvcConfigRecord(std::span<const std::uint8_t> record) {
    SpanBitReader bits(record);
    bits.Skip(5);
    VvcConfigInfo info;
    info.nalLengthSize = bits.Bits(2) + 1;
    if (bits.Bit() != 0) { // ptl_present_flag
        bits.Skip(9);      // ols_idx
        const std::uint32_t sublayers = bits.Bits(3);
        bits.Skip(2 + 2 + 3 + 5); // frame rate, chroma format, bit depth, reserved
        SkipPtlRecord(bits, sublayers);
        info.maxPictureWidth = bits.Bits(16);
        info.maxPictureHeight = bits.Bits(16);
    }
    // One check after the last read covers all the fields above, including the skips whose lengths
    // came from the record.
    if (bits.Overrun()) {
        return std::nullopt;
    }
    return info;
}
