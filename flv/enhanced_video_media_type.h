// The media types of enhanced FLV video tracks, by FourCC. avc1 and hvc1 take the legacy
// builders' types; av01, vp09 and vp08 a VIDEOINFOHEADER2 with the configuration record
// after it; vvc1 an MPEG2VIDEOINFO whose sequence header is the whole VVC record.
#pragma once

#include "flv/metadata.h"
#include "flv/stream_verdict.h"
#include "flv/video_media_type.h"
#include "platform/baseclasses/media_type.h"

#include <cstdint>
#include <span>

// What a track has shown so far. The views must outlive the call.
struct EnhancedVideoInput {
    std::uint32_t fourcc = 0;
    std::span<const std::uint8_t> sequenceStart; // the last SequenceStart payload, or empty
    std::span<const std::uint8_t> keyFrame;      // a CodedFrames payload of a key frame, or empty
    FilterMetadataValues metadata;               // onMetaData or the track's info map
    std::int32_t avcAnnexB = 0;
    // hvc1: the settings and the start-code probe, as for legacy CodecID 13 (none: no probe,
    // length-prefixed unless hevcAnnexB says otherwise).
    HevcStreamSetup* hevcSetup = nullptr;
};

// kWantedAgain while the track lacks what its type needs: the SequenceStart of avc1, hvc1
// and vvc1, a sequence header (record or key frame) of av01, a key frame of vp08 and vp09.
// kNotWanted for a FourCC that is not a video codec of enhanced FLV. `config` receives the
// NAL length size and parameter sets of avc1 and hvc1 (and the length size of vvc1).
[[nodiscard]] StreamVerdict BuildEnhancedVideoType(const EnhancedVideoInput& input,
                                                   NalStreamConfig& config, CMediaType& type);

// The VP8 / VP9 configuration record with its 4 bytes of version and flags, added when the
// writer left them out; empty when the bytes are not a record of either form.
std::vector<std::uint8_t> NormalizedVpcRecord(std::span<const std::uint8_t> record);
