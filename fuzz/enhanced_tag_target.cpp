// The enhanced tag walk over any body: items lie inside the body in order, the walk ends
// within as many steps as the body has bytes, an ended walk stays ended, and each item's
// media type can be built without fault.
//
// Input: byte 0 chooses the tag kind (bit 0: audio), then the body.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_targets.h"

#include "flv/enhanced_audio_media_type.h"
#include "flv/enhanced_tag.h"
#include "flv/enhanced_track_codecs.h"
#include "flv/enhanced_video_media_type.h"
#include "flv/multichannel_config.h"

#include <span>

namespace {

// The item's payload as everything a track may have shown: header, frame, channel layout.
void BuildTypes(FlvTagType kind, const EnhancedTrackItem& item) {
    CMediaType type;
    if (kind == kFlvTagVideo) {
        EnhancedVideoInput input;
        input.fourcc = item.fourcc;
        input.sequenceStart = item.payload;
        input.keyFrame = item.payload;
        NalStreamConfig config;
        static_cast<void>(BuildEnhancedVideoType(input, config, type));
        return;
    }
    EnhancedAudioInput input;
    input.fourcc = item.fourcc;
    input.sequenceStart = item.payload;
    input.firstFrame = item.payload;
    input.layout = ReadMultichannelConfig(item.payload);
    std::vector<CMediaType> types;
    static_cast<void>(BuildEnhancedAudioType(input, types));
}

} // namespace

int FuzzEnhancedTag(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const FlvTagType kind = (data[0] & 1) != 0 ? kFlvTagAudio : kFlvTagVideo;
    const std::span<const std::uint8_t> body(data + 1, size - 1);
    EnhancedTagWalk walk(body, kind);
    EnhancedTrackCodecs codecs;
    EnhancedTrackItem item;
    std::size_t steps = 0;
    std::size_t end = 0;
    while (walk.Next(item)) {
        FuzzCheck(++steps <= body.size(), "every item takes bytes of the body");
        FuzzCheck(item.offset >= end, "items come in body order");
        FuzzCheck(item.offset + item.payload.size() <= body.size(), "an item lies inside the body");
        FuzzCheck(item.payload.empty() || item.payload.data() == body.data() + item.offset,
                  "an item's payload is where its offset says");
        FuzzCheck(item.nanoOffset == walk.Header().nanoOffset, "items share the message offset");
        end = item.offset + item.payload.size();
        static_cast<void>(codecs.Accept(kind, item.trackId, item.fourcc));
        FuzzCheck(codecs.Codec(kind, item.trackId) != 0 || item.fourcc == 0,
                  "a track keeps a codec once it showed one");
        if (item.problem == EnhancedTagError::kNone) {
            BuildTypes(kind, item);
        }
    }
    FuzzCheck(!walk.Next(item), "an ended walk stays ended");
    FuzzCheck(walk.Header().nanoOffset <= 999999, "a nanosecond offset stays below a millisecond");
    return 0;
}
