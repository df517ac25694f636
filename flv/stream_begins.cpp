// Where each offered stream's media begins, for the seeks that must not look for a stream
// before it has begun.
#include "flv/flv_format.h"
#include "flv/flv_splitter.h"

#include <cstdint>

void CFLVSplitter::FindStreamBegins() {
    // Writers put a late stream's decoder configuration at 0 beside the other's (FFmpeg with
    // -itsoffset): the stream begins at its first tag with media. That tag is looked for
    // within the late-stream search's bounds; a stream whose media is not found there keeps
    // the time of its first tag.
    bool audioWanted = FindOutputPin(kFlvTagAudio) != nullptr;
    bool videoWanted = FindOutputPin(kFlvTagVideo) != nullptr;
    const LONGLONG byteEnd = LONGLONG{dataOffset} + lateStreamSearchBytes;
    const std::uint64_t timeEnd = std::uint64_t{firstTimestamp} + lateStreamSearchMs;
    file->Seek(dataOffset);
    FlvTag tag{};
    // Each pass moves past one whole tag, and ends at a bound or where the data that has
    // arrived ends, so that a file still arriving is not waited for.
    while ((audioWanted || videoWanted) &&
           file->GetPos() + LONGLONG{kFlvRecordHeaderSize} <= AvailableLength() &&
           ReadTag(tag, false)) {
        const LONGLONG tagEnd = file->GetPos() + tag.dataSize;
        if (tagEnd > byteEnd || tagEnd > AvailableLength() ||
            std::uint64_t{tag.timestamp} > timeEnd) {
            break;
        }
        bool& wanted = tag.type == kFlvTagAudio ? audioWanted : videoWanted;
        if ((tag.type == kFlvTagAudio || tag.type == kFlvTagVideo) && wanted && CarriesMedia(tag)) {
            (tag.type == kFlvTagAudio ? firstAudioMs : firstVideoMs) = tag.timestamp;
            wanted = false;
        }
        file->Seek(tagEnd);
    }
}
