// Length-prefixed NAL units (ISO/IEC 14496-15) in start-code form (Annex B of H.264, H.265,
// H.266), for the streams whose samples the splitter leaves as they came.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Each unit behind a 4-byte start code; nothing when a length runs past the data or the
// length field size is not 1 to 4. Empty units are left out.
[[nodiscard]] std::optional<std::vector<std::uint8_t>>
StartCodeForm(std::span<const std::uint8_t> data, std::size_t lengthFieldSize);
