// The 44-byte header of a RIFF WAVE file holding PCM or G.711 samples.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

struct PcmFormat {
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t formatTag = 1; // WAVE_FORMAT_PCM, _ALAW or _MULAW
};

constexpr std::size_t kWavHeaderSize = 44;

// RIFF chunks are padded to an even size: the byte that follows odd sample data.
constexpr std::uint64_t WavPadding(std::uint64_t dataBytes) {
    return dataBytes & 1;
}

// Nothing when `dataBytes` does not fit the 32-bit RIFF sizes or the format is not PCM
// that WAVE can state (no channels, no rate, bits not a whole number of bytes).
[[nodiscard]] std::optional<std::array<std::uint8_t, kWavHeaderSize>>
WavHeader(const PcmFormat& format, std::uint64_t dataBytes);
