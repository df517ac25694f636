// The MultichannelConfig packet of an enhanced audio track: its channel count, and the
// WAVEFORMATEXTENSIBLE speaker mask where the layout is one the mask can say.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

struct ChannelLayout {
    std::uint16_t channels = 0;
    // The speaker mask (SPEAKER_FRONT_LEFT ...) when every channel sits on one of the
    // standard positions, each once, in the order of their bits; none otherwise.
    std::optional<std::uint32_t> speakerMask;
};

// None when the body is cut short or names no channels.
std::optional<ChannelLayout> ReadMultichannelConfig(std::span<const std::uint8_t> body);
