// The media types of enhanced FLV audio tracks, by FourCC. mp4a and .mp3 take the legacy
// builders' types; Opus, fLaC, ac-3 and ec-3 a WAVEFORMATEX (WAVEFORMATEXTENSIBLE where a
// MultichannelConfig gives a speaker layout) followed by the codec's setup data: the
// OpusHead, or the FLAC stream marker with its STREAMINFO block.
#pragma once

#include "flv/multichannel_config.h"
#include "flv/stream_verdict.h"
#include "platform/baseclasses/media_type.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// What a track has shown so far. The views must outlive the call.
struct EnhancedAudioInput {
    std::uint32_t fourcc = 0;
    std::span<const std::uint8_t> sequenceStart; // the last SequenceStart payload, or empty
    std::span<const std::uint8_t> firstFrame;    // a CodedFrames payload, or empty
    std::optional<ChannelLayout> layout;         // the track's MultichannelConfig
    double audioDataRate = 1.0;                  // kbit/s from the metadata
};

// kWantedAgain while the track lacks what its type needs: the SequenceStart of mp4a and
// fLaC, a coded frame of .mp3, ac-3 and ec-3 (their frame headers give rate and channels).
// Opus needs neither: an empty or missing OpusHead is made for mono and stereo.
// kNotWanted for a FourCC that is not an audio codec of enhanced FLV, or setup data that is
// not the codec's.
// `types` receives what the pin offers, the preferred first: .mp3 offers both MP3 types as
// the legacy pin does, the others one.
[[nodiscard]] StreamVerdict BuildEnhancedAudioType(const EnhancedAudioInput& input,
                                                   std::vector<CMediaType>& types);

// The FLAC setup data in the one form the format block carries: "fLaC", the STREAMINFO
// block header (marked last) and the 34 bytes; from any of the three forms writers use.
// Empty when the bytes are none of them.
std::vector<std::uint8_t> NormalizedFlacHeader(std::span<const std::uint8_t> sequenceStart);
