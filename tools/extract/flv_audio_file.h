// A minimal FLV file of one audio stream: what `extract` writes for codecs that FFmpeg reads
// only inside FLV (Nellymoser, Speex), the samples back in tags of their own.
#pragma once

#include "platform/baseclasses/media_type.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The FLV header (audio only) and the PreviousTagSize 0 that follows it.
constexpr std::size_t kFlvAudioFileHeaderSize = 13;
std::array<std::uint8_t, kFlvAudioFileHeaderSize> FlvAudioFileHeader();

// The audio sub-header byte that states the pin's type again, or nothing for a type that
// has no FLV sound format of its own here.
std::optional<std::uint8_t> FlvSoundHeaderOf(const CMediaType& type);

// One audio tag and the PreviousTagSize after it; nothing when the payload is too long for
// a tag's 24-bit size. `timeMs` is the tag time (its low 24 bits and the extension byte).
std::optional<std::vector<std::uint8_t>> FlvAudioTag(std::uint8_t soundHeader, std::uint32_t timeMs,
                                                     std::span<const std::uint8_t> payload);
