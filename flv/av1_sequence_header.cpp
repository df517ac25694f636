/*
 * Walks a run of AV1 OBUs to the first sequence header and reads that header just far enough to
 * learn the largest frame size. FindAv1SequenceSize deals with the byte framing and hands one
 * payload to ParseSequenceHeader, which must step over the variable-length fields before the size
 * in exact bitstream order. Framing is checked against the span as the walk goes, bit reads by the
 * Overrun test after the last field. The av1C helpers cut off the record's fixed bytes so that its
 * configOBUs can take the same walk.
 */
#include "flv/av1_sequence_header.h"

#include "flv/span_bit_reader.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kObuSequenceHeader = 1;
constexpr std::uint8_t kAv1cMarkerVersion = 0x81;
constexpr std::size_t kAv1cFieldsSize = 4;
constexpr int kMaxLeb128Bytes = 8;

// leb128() of 4.10.5; none when cut short or longer than 8 bytes.
std::optional<std::uint64_t> ReadLeb128(std::span<const std::uint8_t> bytes, std::size_t& pos) {
    std::uint64_t value = 0;
    for (int i = 0; i < kMaxLeb128Bytes && pos < bytes.size(); ++i) {
        const std::uint8_t byte = bytes[pos++];
        // Seven bits per byte, lowest group first: 0x80 0x01 gives 0 + (1 << 7) = 128. Eight
        // groups make 56 bits, so the shift stays inside the 64-bit value.
        value |= std::uint64_t{byte & 0x7Fu} << (7 * i);
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

// uvlc() of 4.10.3: at most 32 leading zeros are counted.
void SkipUvlc(SpanBitReader& bits) {
    int leadingZeros = 0;
    // The loop also consumes the 1 bit that ends the zeros, so as many value bits as there were
    // zeros remain: 00101 is two zeros, the 1, then two bits to skip.
    while (leadingZeros < 32 && bits.Bit() == 0 && !bits.Overrun()) {
        ++leadingZeros;
    }
    if (leadingZeros < 32) {
        bits.Skip(static_cast<std::size_t>(leadingZeros));
    }
}

// What the operating points need from the timing information. The defaults stand for a header
// without a decoder model.
struct DecoderModel {
    bool present = false;
    int bufferDelayLength = 0;
};

// timing_info() and decoder_model_info() (5.5.3, 5.5.4).
DecoderModel SkipTimingInfo(SpanBitReader& bits) {
    bits.Skip(64);         // num_units_in_display_tick, time_scale
    if (bits.Bit() != 0) { // equal_picture_interval
        SkipUvlc(bits);
    }
    DecoderModel model;
    model.present = bits.Bit() != 0;
    if (model.present) {
        model.bufferDelayLength = static_cast<int>(bits.Bits(5)) + 1;
        bits.Skip(32 + 5 + 5); // decoding tick, removal and presentation time lengths
    }
    return model;
}

// The operating points of 5.5.1.
void SkipOperatingPoints(SpanBitReader& bits, const DecoderModel& model) {
    const bool initialDisplayDelay = bits.Bit() != 0;
    const std::uint32_t count = bits.Bits(5) + 1;
    for (std::uint32_t i = 0; i < count && !bits.Overrun(); ++i) {
        bits.Skip(12);          // operating_point_idc
        if (bits.Bits(5) > 7) { // seq_level_idx
            bits.Skip(1);       // seq_tier
        }
        if (model.present && bits.Bit() != 0) {
            // Two buffer delays of the coded length and a one-bit flag: a length of 10 skips 21
            // bits.
            bits.Skip(2 * static_cast<std::size_t>(model.bufferDelayLength) + 1);
        }
        if (initialDisplayDelay && bits.Bit() != 0) {
            bits.Skip(4);
        }
    }
}

std::optional<Av1SequenceSize> ParseSequenceHeader(std::span<const std::uint8_t> payload) {
    SpanBitReader bits(payload);
    bits.Skip(4);          // seq_profile, still_picture
    if (bits.Bit() != 0) { // reduced_still_picture_header
        bits.Skip(5);      // seq_level_idx[0]
    } else {
        DecoderModel model;
        if (bits.Bit() != 0) { // timing_info_present_flag
            model = SkipTimingInfo(bits);
        }
        SkipOperatingPoints(bits, model);
    }
    // Both lengths come before both values, and all four are coded minus one: a length field of 10
    // means 11 bits, and 1919 in them means a width of 1920.
    const int widthBits = static_cast<int>(bits.Bits(4)) + 1;
    const int heightBits = static_cast<int>(bits.Bits(4)) + 1;
    Av1SequenceSize size;
    size.maxFrameWidth = bits.Bits(widthBits) + 1;
    size.maxFrameHeight = bits.Bits(heightBits) + 1;
    if (bits.Overrun()) {
        return std::nullopt;
    }
    return size;
}

} // namespace

// Every OBU moves the walk on by its header byte at least.
std::optional<Av1SequenceSize> FindAv1SequenceSize(std::span<const std::uint8_t> obus) {
    std::size_t pos = 0;
    while (pos < obus.size()) {
        const std::uint8_t header = obus[pos++];
        // For example, 0x0A is type 1 with the size flag set and no extension.
        const std::uint8_t type = (header >> 3) & 0x0F;
        if ((header & 0x04) != 0) {
            ++pos; // extension header
        }
        // An extension flag on the last byte leaves `pos` one past the end; the min keeps this
        // unsigned subtraction from wrapping.
        std::size_t size = obus.size() - std::min(pos, obus.size());
        if ((header & 0x02) != 0) {
            const auto coded = ReadLeb128(obus, pos);
            // The position is tested before it is subtracted, and the coded size is compared in 64
            // bits before it is narrowed.
            if (!coded || pos > obus.size() || *coded > obus.size() - pos) {
                return std::nullopt;
            }
            size = static_cast<std::size_t>(*coded);
        }
        if (pos > obus.size()) {
            return std::nullopt;
        }
        if (type == kObuSequenceHeader) {
            return ParseSequenceHeader(obus.subspan(pos, size));
        }
        pos += size;
    }
    return std::nullopt;
}

bool IsAv1ConfigRecord(std::span<const std::uint8_t> record) {
    return record.size() >= kAv1cFieldsSize && record[0] == kAv1cMarkerVersion;
}

std::span<const std::uint8_t> Av1ConfigObus(std::span<const std::uint8_t> record) {
    return IsAv1ConfigRecord(record) ? record.subspan(kAv1cFieldsSize)
                                     : std::span<const std::uint8_t>{};
}
