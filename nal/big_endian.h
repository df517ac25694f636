// Big-endian loads, as unit length fields and record fields are stored.
#pragma once

#include <cstdint>
#include <span>

namespace nal {

// The number whose most significant byte comes first in `bytes`; at most 8 bytes count
// (a longer run keeps its last 8).
[[nodiscard]] constexpr std::uint64_t LoadBigEndian(std::span<const std::uint8_t> bytes) {
    std::uint64_t value = 0;
    for (const std::uint8_t byte : bytes) {
        value = (value << 8) | byte;
    }
    return value;
}

} // namespace nal
