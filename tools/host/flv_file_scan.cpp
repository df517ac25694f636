#include "tools/host/flv_file_scan.h"

#include "amf/amf_file.h"
#include "flv/enhanced_flv_format.h"
#include "flv/enhanced_tag.h"
#include "flv/flv_format.h"
#include "flv/flv_tag_reader.h"
#include "flv/metadata.h"
#include "platform/source/file_async_reader.h"
#include "tools/cli/wide_text.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

namespace {

constexpr char kOnMetaData[] = "onMetaData";

// The tag reader over a complete file: no worker thread, so nothing interrupts a wait, and
// a wait for bytes a complete file lacks ends at once.
class FileTagReader final : public CFLVTagReader {
public:
    [[nodiscard]] HRESULT Open(IAsyncReader* source) {
        HRESULT hr = E_FAIL;
        file = std::make_unique<CBaseSplitterFileEx>(source, hr, kFlvReaderCacheSize);
        return hr;
    }
    CBaseSplitterFileEx& File() { return *file; }

protected:
    bool IsCommandPending() override { return false; }
    bool CanBeInterrupted() override { return false; }
};

std::string OpenFailure(HRESULT hr) {
    if (hr == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) || hr == E_ACCESSDENIED) {
        return "cannot be read (permission denied)";
    }
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
        return "no such file";
    }
    return WithError("cannot be read", hr);
}

// The signature first, so that a short file that begins like FLV counts as cut short and
// anything else as not FLV.
[[nodiscard]] bool CheckHeader(FileTagReader& reader, FlvHeader& header, std::string& reason) {
    CBaseSplitterFileEx& file = reader.File();
    const LONGLONG present = std::min<LONGLONG>(file.GetLength(), kFlvHeaderSize);
    if (present == 0) {
        reason = "an empty file, not FLV";
        return false;
    }
    BYTE start[kFlvHeaderSize] = {};
    // Bytes a failing read leaves out stay zero and fail the signature.
    static_cast<void>(file.ByteRead(start, present));
    file.Seek(0);
    const BYTE signature[] = {'F', 'L', 'V', kFlvVersion};
    const auto compared = static_cast<std::size_t>(std::min<LONGLONG>(present, sizeof signature));
    if (std::memcmp(start, signature, compared) != 0) {
        reason = "not an FLV file (it does not begin with \"FLV\" version 1)";
        return false;
    }
    if (present < static_cast<LONGLONG>(kFlvHeaderSize) || !reader.ReadHeader(header)) {
        reason = "truncated: the file ends inside the FLV header";
        return false;
    }
    if (header.dataOffset > file.GetLength()) {
        reason = "truncated: the FLV header points past the end of the file";
        return false;
    }
    return true;
}

bool IsTagType(std::uint8_t type) {
    return type == kFlvTagAudio || type == kFlvTagVideo || type == kFlvTagScript;
}

bool IsOnMetaData(const AmfValue* name) {
    return name && name->marker == AMF_STRING && name->chars &&
           name->charCount == sizeof kOnMetaData - 1 &&
           std::memcmp(name->chars, kOnMetaData, sizeof kOnMetaData - 1) == 0;
}

// A script tag among the first tags: the filter's metadata reader for the index, and the
// value tree of the first onMetaData for display.
void ReadScriptTag(CBaseSplitterFileEx& file, LONGLONG dataStart, LONGLONG dataEnd,
                   FlvFileScan& scan, std::unique_ptr<CKeyframeIndex>& index) {
    FlvMetadata record;
    FilterMetadataValues values;
    file.Seek(dataStart);
    // False only when the tag holds no byte, which leaves nothing to show either.
    if (!ReadMetadata(file, dataEnd, record, values, index) || scan.metadata) {
        return;
    }
    file.Seek(dataStart);
    const AmfValuePtr name(AmfReadFromFileUntil(&file, dataEnd));
    if (!IsOnMetaData(name.get())) {
        return;
    }
    // What a damaged onMetaData held before the damage, as the filter takes it (its reader
    // has traced the damage).
    AmfReadOutcome outcome;
    AmfValuePtr value(AmfReadFromFileUpToDamage(&file, dataEnd, outcome));
    if (value && (value->marker == AMF_ECMA_ARRAY || value->marker == AMF_OBJECT)) {
        scan.metadata = std::move(value);
    }
}

// A colorInfo is small: a body is read up to this many bytes, enough for the message's
// headers and its Metadata packets (the size bounds the memory of the scan).
constexpr std::uint32_t kColorScanBytes = 64 * 1024;

bool IsCodedFrames(std::uint8_t packetType) {
    return packetType == kVideoCodedFrames || packetType == kVideoCodedFramesX;
}

// The colorInfo of each enhanced video track up to its first coded frames, read with the
// splitter's own walk and colorInfo reader.
class ColorScan {
public:
    void Read(CBaseSplitterFileEx& file, LONGLONG dataStart, std::uint32_t dataSize,
              FlvFileScan& scan) {
        file.Seek(dataStart);
        const auto first = static_cast<std::uint8_t>(file.BitRead(8));
        if (dataSize == 0 || (first & kEnhancedVideoFlag) == 0) {
            return;
        }
        const std::uint8_t frameType = (first >> kEnhancedFrameTypeShift) & kEnhancedFrameTypeMask;
        if (IsCodedFrames(first & kEnhancedLowMask) && frameType != kFlvFrameCommand) {
            framed.insert(0); // a plain message of the default track; no need to read it
            return;
        }
        body.resize(std::min(dataSize, kColorScanBytes));
        file.Seek(dataStart);
        if (file.ByteRead(body.data(), static_cast<LONGLONG>(body.size())) != S_OK) {
            return;
        }
        EnhancedTagWalk walk(body, kFlvTagVideo);
        for (EnhancedTrackItem item; walk.Next(item);) {
            if (item.problem != EnhancedTagError::kNone || framed.contains(item.trackId)) {
                continue;
            }
            if (IsCodedFrames(item.packetType)) {
                framed.insert(item.trackId);
            } else if (item.packetType == kVideoMetadata) {
                Note(ReadColorInfo(item.payload), item.trackId, scan);
            }
        }
    }

private:
    static void Note(const std::optional<ColorInfo>& color, std::uint8_t trackId,
                     FlvFileScan& scan) {
        if (!color) {
            return; // another metadata name leaves the colour
        }
        if (color->Empty()) {
            scan.videoColor.erase(trackId);
        } else {
            scan.videoColor[trackId] = *color;
        }
    }

    std::vector<std::uint8_t> body;
    std::set<std::uint8_t> framed;
};

// Whether the `remaining` bytes at the reader's position, fewer than a record header, begin
// one: a PreviousTagSize and a tag type.
bool StartsRecord(CBaseSplitterFileEx& file, LONGLONG remaining) {
    constexpr int kSizeAndTypeBits = kFlvRecordThroughTypeSize * 8;
    return remaining > static_cast<LONGLONG>(kFlvPreviousTagSizeBytes) &&
           IsTagType(static_cast<std::uint8_t>(file.BitRead(kSizeAndTypeBits) & 0xFF));
}

// Follows the records from DataOffset, at most `recordLimit` of them, or up to the first
// whole audio or video tag with `untilMedia`. Each step moves past one whole record, so the
// walk ends within the file. Bytes at the end that do not start a tag record are left alone,
// as the splitter leaves them; a record that the file ends inside is the cut, and ends the
// walk. `reachedEnd` tells whether the walk got to the end of the records. False when the
// cut comes before the first whole audio or video tag.
bool WalkTags(FileTagReader& reader, LONGLONG dataOffset, std::uint64_t recordLimit,
              bool untilMedia, FlvScanDetail detail, FlvFileScan& scan, bool& reachedEnd,
              std::string& reason) {
    CBaseSplitterFileEx& file = reader.File();
    std::unique_ptr<CKeyframeIndex> index = CKeyframeIndex::Create(kKeyframeIndexInitialCapacity);
    ColorScan colors;
    const LONGLONG length = file.GetLength();
    reachedEnd = true;
    bool wholeMedia = false;
    LONGLONG pos = dataOffset;
    for (std::uint64_t count = 0;; ++count) {
        if (count == recordLimit) {
            reachedEnd = false;
            break;
        }
        const LONGLONG remaining = length - pos;
        if (remaining == 0 || remaining == kFlvPreviousTagSizeBytes) {
            break;
        }
        file.Seek(pos);
        if (remaining < static_cast<LONGLONG>(kFlvRecordHeaderSize)) {
            if (StartsRecord(file, remaining)) {
                scan.incompleteTagAt = pos + kFlvPreviousTagSizeBytes;
            }
            break;
        }
        FlvTag tag{};
        if (!reader.ReadTag(tag, false) || !IsTagType(tag.type)) {
            break;
        }
        const LONGLONG dataStart = file.GetPos();
        const LONGLONG dataEnd = dataStart + tag.dataSize;
        if (dataEnd > length) {
            scan.incompleteTagAt = pos + kFlvPreviousTagSizeBytes;
            break;
        }
        wholeMedia = wholeMedia || tag.type != kFlvTagScript;
        const bool describe =
            detail == FlvScanDetail::kDescription && count < kFlvDiscoveryTagLimit;
        if (describe && tag.type == kFlvTagScript && tag.dataSize > 0) {
            ReadScriptTag(file, dataStart, dataEnd, scan, index);
        }
        if (describe && tag.type == kFlvTagVideo) {
            colors.Read(file, dataStart, tag.dataSize, scan);
        }
        pos = dataEnd;
        if (untilMedia && wholeMedia) {
            reachedEnd = false;
            break;
        }
    }
    scan.keyframeIndexEntries = index ? index->entryCount : 0;
    if (scan.incompleteTagAt && !wholeMedia) {
        reason = "truncated: the file ends at byte " + std::to_string(length) +
                 ", inside the tag at byte " + std::to_string(*scan.incompleteTagAt) +
                 ", before its first whole audio or video tag";
        return false;
    }
    return true;
}

// Whether the file ends with a whole tag: its last PreviousTagSize names a tag, after
// DataOffset, whose header agrees with it. Cheap at any file size; a file that passes is not
// cut short at its end.
bool EndsOnWholeTag(CBaseSplitterFileEx& file, LONGLONG dataOffset) {
    const LONGLONG length = file.GetLength();
    if (length < dataOffset + static_cast<LONGLONG>(kFlvRecordHeaderSize)) {
        return false;
    }
    file.Seek(length - kFlvPreviousTagSizeBytes);
    const auto lastTagSize = static_cast<LONGLONG>(file.BitRead(32));
    const LONGLONG tagStart = length - kFlvPreviousTagSizeBytes - lastTagSize;
    if (lastTagSize < static_cast<LONGLONG>(kFlvTagHeaderSize) ||
        tagStart < dataOffset + static_cast<LONGLONG>(kFlvPreviousTagSizeBytes)) {
        return false;
    }
    file.Seek(tagStart);
    const auto type = static_cast<std::uint8_t>(file.BitRead(8));
    const auto dataSize = static_cast<LONGLONG>(file.BitRead(24));
    return IsTagType(type) && dataSize + kFlvTagHeaderSize == lastTagSize;
}

// The tags that discovery reads (for the checks, those up to the first whole audio or video
// tag: the description's values are not wanted, and a cut among the later ones is found
// from the end), then the end of the file. Only a file that does not end on a whole tag is
// walked to its end, to say where it is cut: a walk of every tag costs a page of a large
// file per tag.
bool CheckTags(FileTagReader& reader, LONGLONG dataOffset, FlvScanDetail detail, FlvFileScan& scan,
               std::string& reason) {
    bool reachedEnd = false;
    if (!WalkTags(reader, dataOffset, kFlvDiscoveryTagLimit, detail == FlvScanDetail::kChecks,
                  detail, scan, reachedEnd, reason)) {
        return false;
    }
    if (reachedEnd || EndsOnWholeTag(reader.File(), dataOffset)) {
        return true;
    }
    return WalkTags(reader, dataOffset, std::numeric_limits<std::uint64_t>::max(), false, detail,
                    scan, reachedEnd, reason);
}

} // namespace

bool CheckInputFileKind(const std::filesystem::path& path, std::string& reason) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        reason = "no such file";
        return false;
    }
    if (error) {
        reason = "cannot be read (" + error.message() + ")";
        return false;
    }
    if (status.type() == std::filesystem::file_type::directory) {
        reason = "is a directory, not an FLV file";
        return false;
    }
    if (status.type() != std::filesystem::file_type::regular) {
        reason = "not a regular file";
        return false;
    }
    return true;
}

bool ScanFlvFile(const std::filesystem::path& path, FlvScanDetail detail, FlvFileScan& scan,
                 std::string& reason) {
    if (!CheckInputFileKind(path, reason)) {
        return false;
    }
    ComPtr<CFileAsyncReader> source;
    HRESULT hr = CFileAsyncReader::Create(path, source);
    if (FAILED(hr)) {
        reason = OpenFailure(hr);
        return false;
    }
    FileTagReader reader;
    hr = reader.Open(source.Get());
    if (FAILED(hr)) {
        reason = OpenFailure(hr);
        return false;
    }
    scan.fileSize = reader.File().GetLength();
    FlvHeader header{};
    return CheckHeader(reader, header, reason) &&
           CheckTags(reader, header.dataOffset, detail, scan, reason);
}
