// Bytes for reader tests: no two nearby offsets look alike, so a read from the wrong offset
// shows.
#pragma once

#include "platform/sdk/wintypes.h"

#include <cstddef>
#include <vector>

namespace platformtest {

inline BYTE PatternByte(std::size_t offset) {
    const auto mixed = static_cast<std::uint32_t>(offset * 2654435761u + (offset >> 16));
    return static_cast<BYTE>(mixed >> 24);
}

inline std::vector<BYTE> PatternBytes(std::size_t size, std::size_t from = 0) {
    std::vector<BYTE> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = PatternByte(from + i);
    }
    return bytes;
}

} // namespace platformtest
