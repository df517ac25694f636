// H.264 NAL unit types (ITU-T H.264 7.4.1, Table 7-1) and the one-byte unit header they are
// read from (7.3.1).
#pragma once

#include <cstddef>
#include <cstdint>

namespace nal {

inline constexpr std::size_t kH264HeaderSize = 1;

enum class H264UnitType : std::uint8_t {
    kNonIdrSlice = 1,
    kIdrSlice = 5,
    kSei = 6,
    kSps = 7,
    kPps = 8,
    kAud = 9,
};

// nal_unit_type from the header byte.
[[nodiscard]] constexpr std::uint8_t H264UnitTypeOf(std::uint8_t headerByte) {
    return static_cast<std::uint8_t>(headerByte & 0x1F);
}

// An IDR picture is H.264's random-access point.
[[nodiscard]] constexpr bool IsH264Idr(std::uint8_t type) {
    return type == static_cast<std::uint8_t>(H264UnitType::kIdrSlice);
}

} // namespace nal
