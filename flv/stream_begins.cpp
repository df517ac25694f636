// Where each offered stream's media begins, for the seeks that must not look for a stream
// before it has begun.
#include "flv/flv_format.h"
#include "flv/flv_splitter.h"
#include "flv/saturating_cast.h"

#include <cstdint>

void CFLVSplitter::FindStreamBegins(const MediaBegins& found) {
    // Writers put a late stream's decoder configuration at 0 beside the other's (FFmpeg with
    // -itsoffset): the stream begins at its first tag with media. A pin whose media the
    // first tags did not show looks for it within the late-stream search's bounds; one
    // whose media is not found there keeps the time of its first tag.
    bool wanted[2] = {FindOutputPin(kFlvTagAudio) != nullptr,
                      FindOutputPin(kFlvTagVideo) != nullptr};
    DWORD* begins[2] = {&firstAudioMs, &firstVideoMs};
    for (std::size_t i = 0; i < 2; ++i) {
        if (wanted[i] && found[i]) {
            *begins[i] = *found[i];
            wanted[i] = false;
        }
    }
    const LONGLONG byteEnd = LONGLONG{dataOffset} + lateStreamSearchBytes;
    const std::uint64_t timeEnd = std::uint64_t{firstTimestamp} + lateStreamSearchMs;
    file->Seek(dataOffset);
    FlvTag tag{};
    // Each pass moves past one whole tag, and ends at a bound or where the data that has
    // arrived ends, so that a file still arriving is not waited for.
    while ((wanted[0] || wanted[1]) &&
           file->GetPos() + LONGLONG{kFlvRecordHeaderSize} <= AvailableLength()) {
        static_cast<void>(SkipNextFileHeader());
        const LONGLONG record = file->GetPos();
        if (!ReadTag(tag, false)) {
            break;
        }
        const LONGLONG tagEnd = file->GetPos() + tag.dataSize;
        const auto time = SaturatingCast<std::uint32_t>(RepairedMs(tag, record));
        if (tagEnd > byteEnd || tagEnd > AvailableLength() || std::uint64_t{time} > timeEnd) {
            break;
        }
        const std::size_t i = tag.type == kFlvTagVideo ? 1 : 0;
        if ((tag.type == kFlvTagAudio || tag.type == kFlvTagVideo) && wanted[i] &&
            CarriesMedia(tag)) {
            *begins[i] = time;
            wanted[i] = false;
        }
        file->Seek(tagEnd);
    }
}
