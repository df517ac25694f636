// ADTS framing of raw AAC frames (ISO/IEC 13818-7 6.2 / ISO/IEC 14496-3 1.A.2), built from
// the AudioSpecificConfig a media type carries.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

struct AacConfig {
    std::uint32_t objectType = 0;    // audio object type; for SBR / PS streams the core's
    std::uint32_t samplingIndex = 0; // sampling frequency index; for SBR / PS the core's
    std::uint32_t channelConfig = 0;
};

constexpr std::size_t kAdtsHeaderSize = 7;

// The fields of an AudioSpecificConfig (ISO/IEC 14496-3 1.6.2.1) that ADTS repeats; nothing
// when the bytes end first or a frequency is given explicitly (index 15).
[[nodiscard]] std::optional<AacConfig>
ParseAudioSpecificConfig(std::span<const std::uint8_t> config);
// Whether ADTS can carry the stream: its profile field holds object types 1 to 4 (Main, LC,
// SSR, LTP), the sampling index is one of the table's 13, and the channels are given by a
// configuration rather than a program config element.
bool FitsAdts(const AacConfig& config);
// The header (protection absent, one raw data block) of a frame of `payloadSize` bytes;
// nothing when the frame is too long for the 13-bit frame length.
[[nodiscard]] std::optional<std::array<std::uint8_t, kAdtsHeaderSize>>
AdtsHeader(const AacConfig& config, std::size_t payloadSize);
