// HEVC NAL unit types (ITU-T H.265 7.4.2.2, Table 7-1) and the two-byte unit header they
// are read from (7.3.1.2).
#pragma once

#include <cstddef>
#include <cstdint>

namespace nal {

inline constexpr std::size_t kHevcHeaderSize = 2;

enum class HevcUnitType : std::uint8_t {
    kTrailN = 0,
    kTrailR = 1,
    kBlaWLp = 16,
    kBlaWRadl = 17,
    kBlaNLp = 18,
    kIdrWRadl = 19,
    kIdrNLp = 20,
    kCraNut = 21,
    kRsvIrapVcl22 = 22,
    kRsvIrapVcl23 = 23,
    kVps = 32, // also the first non-VCL type
    kSps = 33,
    kPps = 34,
    kAud = 35,
    kPrefixSei = 39,
    kSuffixSei = 40,
};

// nal_unit_type from the first header byte.
[[nodiscard]] constexpr std::uint8_t HevcUnitTypeOf(std::uint8_t firstHeaderByte) {
    return static_cast<std::uint8_t>((firstHeaderByte >> 1) & 0x3F);
}

// Coded slice segments: the types below the first non-VCL type.
[[nodiscard]] constexpr bool IsHevcVcl(std::uint8_t type) {
    return type < static_cast<std::uint8_t>(HevcUnitType::kVps);
}

// IRAP pictures, reserved types included: BLA_W_LP to RSV_IRAP_VCL23.
[[nodiscard]] constexpr bool IsHevcIrap(std::uint8_t type) {
    return type >= static_cast<std::uint8_t>(HevcUnitType::kBlaWLp) &&
           type <= static_cast<std::uint8_t>(HevcUnitType::kRsvIrapVcl23);
}

// The IRAP types that are defined: BLA, IDR and CRA (BLA_W_LP to CRA_NUT).
[[nodiscard]] constexpr bool IsHevcBlaIdrOrCra(std::uint8_t type) {
    return type >= static_cast<std::uint8_t>(HevcUnitType::kBlaWLp) &&
           type <= static_cast<std::uint8_t>(HevcUnitType::kCraNut);
}

} // namespace nal
