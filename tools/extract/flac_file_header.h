// The start of a native FLAC file (RFC 9639 6, 8.1): the "fLaC" marker and the STREAMINFO
// block, marked as the last metadata block, before frames as the FLAC media type carries them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// From the media type's setup data ("fLaC", a STREAMINFO block header, the 34 bytes);
// nothing when the bytes are not that.
[[nodiscard]] std::optional<std::vector<std::uint8_t>>
FlacFileHeader(std::span<const std::uint8_t> setupData);
