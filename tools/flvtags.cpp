// flvtags FILE: lists an FLV file's header and every tag record, read through the splitter's
// own tag reader over the file source.
#include "flv/flv_format.h"
#include "flv/flv_tag_reader.h"
#include "platform/file_async_reader.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kExitOk = 0;
// Covers a file that cannot be opened as well as one without a valid FLV header.
constexpr int kExitBadFile = 1;
constexpr int kExitUsage = 2;

// No worker thread: nothing can interrupt a wait, and the file is complete anyway.
class FileTagLister : public CFLVTagReader {
public:
    // The constructor reports through `hr`, so `file` is set even when opening failed; the caller
    // must check the result before using the reader.
    HRESULT Open(IAsyncReader* source) {
        HRESULT hr = E_FAIL;
        file = std::make_unique<CBaseSplitterFileEx>(source, hr, 2048);
        return hr;
    }
    // Valid only after Open, since it dereferences `file`.
    CBaseSplitterFileEx& File() { return *file; }

protected:
    bool IsCommandPending() override { return false; }
    bool CanBeInterrupted() override { return false; }
};

const char* TagTypeName(std::uint8_t type) {
    switch (type) {
    case kFlvTagAudio:
        return "audio";
    case kFlvTagVideo:
        return "video";
    case kFlvTagScript:
        return "script";
    default:
        return "unknown";
    }
}

// Reads the codec header at the start of the tag's data and so moves the file position; ListTags
// works out the next position beforehand. Script tags, unknown types and failed reads give an
// empty text.
std::string Details(FileTagLister& reader, const FlvTag& tag) {
    char text[96] = "";
    // With no data, a read here would take bytes of the following record.
    if (tag.dataSize == 0)
        return text;
    if (tag.type == kFlvTagAudio) {
        FlvAudioTagHeader audio{};
        if (reader.ReadTag(audio))
            std::snprintf(text, sizeof text, "format %u rate %u size %u type %u", audio.soundFormat,
                          audio.soundRate, audio.soundSize, audio.soundType);
    } else if (tag.type == kFlvTagVideo) {
        FlvVideoTagHeader video{};
        if (reader.ReadTag(video))
            std::snprintf(text, sizeof text, "frame %u codec %u", video.frameType, video.codecId);
    }
    return text;
}

struct Counts {
    unsigned long audio = 0, video = 0, script = 0, other = 0;
    // The conditional yields one of the four members itself, not a copy, so the increment lands in
    // the chosen counter.
    void Add(std::uint8_t type) {
        (type == kFlvTagAudio    ? audio
         : type == kFlvTagVideo  ? video
         : type == kFlvTagScript ? script
                                 : other)++;
    }
};

// Picks a plain reason for the common codes; ListTags prints the number as well, so the last,
// general answer still leaves something to look up.
const char* OpenFailureReason(HRESULT hr) {
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
        return "no such file";
    if (hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND))
        return "no such directory";
    if (hr == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED))
        return "permission denied, or a directory";
    if (hr == E_INVALIDARG)
        return "not a regular file";
    return "cannot open the file";
}

int ListTags(const char* path) {
    // Declared before the reader, so it is destroyed after it.
    ComPtr<CFileAsyncReader> source;
    HRESULT hr = CFileAsyncReader::Create(path, source);
    if (FAILED(hr)) {
        std::fprintf(stderr, "flvtags: %s: %s (error 0x%08X)\n", path, OpenFailureReason(hr),
                     static_cast<unsigned>(hr));
        return kExitBadFile;
    }
    FileTagLister reader;
    hr = reader.Open(source.Get());
    FlvHeader header{};
    // The order matters: ReadHeader may run only when Open succeeded.
    if (FAILED(hr) || !reader.ReadHeader(header)) {
        std::fprintf(stderr, "flvtags: %s: not an FLV file (no \"FLV\" version 1 header)\n", path);
        return kExitBadFile;
    }
    CBaseSplitterFileEx& file = reader.File();
    std::printf("FLV version %u, flags 0x%02X, data offset %u, %lld bytes\n", header.version,
                header.flags, header.dataOffset, static_cast<long long>(file.GetLength()));
    std::printf("%12s  %-7s %8s %10s  %s\n", "offset", "type", "size", "time(ms)", "details");

    Counts counts;
    // The header states where the records begin, which need not be right behind the fields just
    // read.
    file.Seek(header.dataOffset);
    // Stops when no further record header can be read or when the tag is cut short; both still end
    // in the totals and kExitOk.
    for (FlvTag tag{}; reader.ReadTag(tag, false);) {
        // ReadTag leaves the position at the tag's data, so `start` is the PreviousTagSize field
        // in front of the tag. With a 15-byte record header at offset 9 the data begins at 24, and
        // 100 data bytes put `next` at 124.
        const LONGLONG start = file.GetPos() - kFlvRecordHeaderSize;
        const LONGLONG next = file.GetPos() + tag.dataSize;
        // The string from Details lives until the call ends, so its c_str() stays valid for
        // printf.
        std::printf("%12lld  %-7s %8u %10u  %s\n", static_cast<long long>(start),
                    TagTypeName(tag.type), tag.dataSize, tag.timestamp,
                    Details(reader, tag).c_str());
        counts.Add(tag.type);
        // The tag is listed and counted before this check, so a cut tag is part of the totals. The
        // bytes present are the file length less the start of the data.
        if (next > file.GetLength()) {
            std::printf("(the last tag is cut short: %lld of %u data bytes present)\n",
                        static_cast<long long>(file.GetLength() - (start + kFlvRecordHeaderSize)),
                        tag.dataSize);
            break;
        }
        // An absolute seek makes up for however much of the data Details has read.
        file.Seek(next);
    }
    std::printf("%lu tags: %lu audio, %lu video, %lu script, %lu other\n",
                counts.audio + counts.video + counts.script + counts.other, counts.audio,
                counts.video, counts.script, counts.other);
    return kExitOk;
}

} // namespace

int main(int argc, char** argv) {
    // Help that was asked for goes to standard output and succeeds; a wrong argument count prints
    // to standard error and returns kExitUsage.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: flvtags FILE.flv\nLists the FLV header and every tag record.\n");
        return kExitOk;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: flvtags FILE.flv\n");
        return kExitUsage;
    }
    return ListTags(argv[1]);
}
