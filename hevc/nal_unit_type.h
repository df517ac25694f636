// HEVC NAL unit types of the parameter sets (ITU-T H.265 7.4.2.2, Table 7-1).
#pragma once

#include <cstdint>

enum class HevcNalUnitType : std::uint8_t {
    kVps = 32,
    kSps = 33,
    kPps = 34,
};

// nal_unit_type from the first byte of the two-byte NAL unit header (ITU-T H.265 7.3.1.2).
constexpr std::uint8_t HevcNalUnitTypeOf(std::uint8_t firstHeaderByte) {
    return static_cast<std::uint8_t>((firstHeaderByte >> 1) & 0x3F);
}
