/*
 * Maps each kind and track id to one FourCC in a flat array; a slot of 0 is unclaimed.
 */
#include "flv/enhanced_track_codecs.h"

std::size_t EnhancedTrackCodecs::Slot(FlvTagType kind, std::uint8_t trackId) {
    // Video track 2 takes slot 2, audio track 2 slot 258.
    return (kind == kFlvTagVideo ? 0 : kTracksPerKind) + trackId;
}

bool EnhancedTrackCodecs::Accept(FlvTagType kind, std::uint8_t trackId, std::uint32_t fourcc) {
    std::uint32_t& codec = codecs[Slot(kind, trackId)];
    if (codec == 0) {
        codec = fourcc;
    }
    return codec == fourcc;
}

std::uint32_t EnhancedTrackCodecs::Codec(FlvTagType kind, std::uint8_t trackId) const {
    return codecs[Slot(kind, trackId)];
}
