// The time line's and the seeks' view of enhanced FLV messages: which carry media, and which
// hold a keyframe of the main video track (the lowest video track id with a pin).
#include "flv/enhanced_flv_format.h"
#include "flv/flv_splitter.h"
#include "flv/irap_picture.h"

bool CFLVSplitter::EnhancedCarriesMedia(const FlvTag& tag) {
    const FlvTagType kind = EnhancedKind(tag.type);
    return EnhancedTagRoleOf(ReadTagBody(tag), kind).CarriesMedia(kind);
}

bool CFLVSplitter::IsEnhancedKeyframe(const FlvTag& tag) {
    const LONGLONG bodyStart = file->GetPos();
    const std::uint8_t main = enhancedTracks.MainVideoTrack().value_or(0);
    const std::vector<std::uint8_t> body = ReadTagBody(tag);
    file->Seek(bodyStart);
    EnhancedTagWalk walk(body, kFlvTagVideo);
    for (EnhancedTrackItem item; walk.Next(item);) {
        if (item.trackId != main || !IsEnhancedCodedFrames(kFlvTagVideo, item.packetType) ||
            item.payload.empty()) {
            continue;
        }
        // An HEVC random-access picture is a seek point whatever its frame type says.
        const LONGLONG lengthSize = main == 0 && nalLengthSize != 0 ? nalLengthSize : 4;
        return item.frameType == kFlvFrameKey ||
               (item.fourcc == kFourccHvc1 &&
                HasIrapPicture(HevcProbeResult::kLengthPrefixed, lengthSize, item.payload));
    }
    return false;
}
