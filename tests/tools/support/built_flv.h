// FLV files of what FFmpeg 5 cannot put into FLV, made from its elementary streams: HEVC
// video, MPEG-1 Layer II audio and 8 kHz MP3.
#pragma once

#include "tests/support/byte_writer.h"

#include <cstdint>
#include <span>

enum class HevcPayload {
    kLengthPrefixed, // 4-byte NAL unit lengths, as the hvcC says
    kStartCodes,     // 00 00 00 01 before each NAL unit
};

// One sequence header tag with an hvcC record, then one tag per access unit. `annexB` must
// hold a VPS, an SPS and a PPS; frames are 40 ms apart, without reordering.
flvtest::Bytes HevcFlv(std::span<const std::uint8_t> annexB, std::uint8_t codecId,
                       HevcPayload payload);

// One audio tag (SoundFormat 2, which also carries the other MPEG audio layers) per frame of
// an MPEG-1 Layer II stream at 44100 Hz, stereo; empty when a frame header is not one.
flvtest::Bytes Mp2Flv(std::span<const std::uint8_t> frames);

// One audio tag (SoundFormat 14) per frame of an MPEG 2.5 Layer III stream at 8000 Hz, mono;
// empty when a frame header is not one.
flvtest::Bytes Mp3At8kFlv(std::span<const std::uint8_t> frames);
