// Start codes of byte streams in start-code form (ITU-T H.264 Annex B, H.265 Annex B): each
// unit follows 00 00 01, which writers often lengthen to 00 00 00 01.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace nal {

inline constexpr std::size_t kShortStartCodeSize = 3;
// The form written before each unit.
inline constexpr std::array<std::uint8_t, 4> kStartCode = {0x00, 0x00, 0x00, 0x01};

// The offset of the first 00 00 01 at or after `from`, or data.size() when there is none. A
// 4-byte start code is found at its last three bytes.
[[nodiscard]] std::size_t FindStartCode(std::span<const std::uint8_t> data, std::size_t from = 0);

// The size of the start code that begins at `pos`: 3 (00 00 01), 4 (00 00 00 01) or 0.
[[nodiscard]] std::size_t StartCodeSizeAt(std::span<const std::uint8_t> data, std::size_t pos);

} // namespace nal
