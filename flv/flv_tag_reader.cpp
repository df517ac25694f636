#include "flv/flv_tag_reader.h"

#include "flv/flv_format.h"
#include "flv/start_code_probe.h"
#include "platform/sleep.h"

#include <chrono>
#include <new>
#include <vector>

namespace {

bool IsTagType(std::uint32_t type) {
    return type == kFlvTagAudio || type == kFlvTagVideo || type == kFlvTagScript;
}

// The following record may carry a wrong PreviousTagSize: then a tag that follows within a
// second still marks a boundary.
constexpr std::uint32_t kMaxTagGapMs = 1000;

} // namespace

bool CFLVTagReader::WaitForData(DWORD count, [[maybe_unused]] const char* label) {
    if (file->GetRemaining() >= static_cast<LONGLONG>(count))
        return true;
    using Clock = std::chrono::steady_clock;
    LONGLONG seen = file->GetAvailable();
    Clock::time_point lastGrowth = Clock::now();
    for (;;) {
        if (IsCommandPending())
            return false;
        const LONGLONG available = file->GetAvailable();
        // The source may have completed since the last look: what came may be enough.
        if (available - file->GetPos() >= static_cast<LONGLONG>(count))
            return true;
        if (file->GetLength() <= available)
            return false;
        if (available != seen) {
            seen = available;
            lastGrowth = Clock::now();
        } else if (!CanBeInterrupted() &&
                   Clock::now() - lastGrowth >= std::chrono::milliseconds(stallLimitMs)) {
            // Nothing but new data could end this wait, and none has come for a while.
            return false;
        }
        Sleep(kWaitPollMs);
    }
}

bool CFLVTagReader::ReadHeader(FlvHeader& header) {
    if (file->BitRead(24) != kFlvSignature)
        return false;
    header.version = static_cast<std::uint8_t>(file->BitRead(8));
    if (header.version != kFlvVersion)
        return false;
    header.flags = static_cast<std::uint8_t>(file->BitRead(8));
    header.dataOffset = static_cast<std::uint32_t>(file->BitRead(32));
    return true;
}

FlvTag CFLVTagReader::ReadRecordHeader() {
    FlvTag tag{};
    tag.previousTagSize = static_cast<std::uint32_t>(file->BitRead(32));
    tag.type = static_cast<std::uint8_t>(file->BitRead(8));
    tag.dataSize = static_cast<std::uint32_t>(file->BitRead(24));
    const auto low = static_cast<std::uint32_t>(file->BitRead(24));
    const auto extension = static_cast<std::uint32_t>(file->BitRead(8));
    tag.timestamp = (extension << 24) | low;
    tag.streamId = static_cast<std::uint32_t>(file->BitRead(24));
    return tag;
}

bool CFLVTagReader::ReadTag(FlvTag& tag, bool waitForBody) {
    if (!WaitForData(kFlvRecordHeaderSize, "CFLVSplitter::ReadTag"))
        return false;
    tag = ReadRecordHeader();
    return !waitForBody || WaitForData(tag.dataSize, "CFLVSplitter::ReadTag");
}

bool CFLVTagReader::ReadTag(FlvVideoTagHeader& header) {
    if (!WaitForData(1, "CFLVSplitter::ReadTag"))
        return false;
    header.frameType = static_cast<std::uint8_t>(file->BitRead(4));
    header.codecId = static_cast<std::uint8_t>(file->BitRead(4));
    return true;
}

bool CFLVTagReader::ReadTag(FlvAudioTagHeader& header) {
    if (!WaitForData(1, "CFLVSplitter::ReadTag"))
        return false;
    header.soundFormat = static_cast<std::uint8_t>(file->BitRead(4));
    header.soundRate = static_cast<std::uint8_t>(file->BitRead(2));
    header.soundSize = static_cast<std::uint8_t>(file->BitRead(1));
    header.soundType = static_cast<std::uint8_t>(file->BitRead(1));
    return true;
}

bool CFLVTagReader::IsPlausibleRecord(LONGLONG pos) {
    file->Seek(pos);
    if (!WaitForData(kFlvRecordHeaderSize, "CFLVSplitter::ReadTag"))
        return false;
    const FlvTag candidate = ReadRecordHeader();
    const LONGLONG end = file->GetPos() + candidate.dataSize;
    const LONGLONG available = file->GetAvailable();
    if (end == available - kFlvPreviousTagSizeBytes) {
        // The last tag of the data, followed only by its size field. A DataSize inside a
        // payload lands here by chance now and then, so the size field must agree too.
        file->Seek(end);
        const auto trailing = static_cast<std::uint32_t>(file->BitRead(32));
        return prevTagSizeUnreliable || trailing == candidate.dataSize + kFlvTagHeaderSize;
    }
    if (end > available - static_cast<LONGLONG>(kFlvRecordHeaderSize + 4))
        return false;
    file->Seek(end);
    if (!WaitForData(kFlvRecordHeaderSize, "CFLVSplitter::ReadTag"))
        return false;
    const FlvTag next = ReadRecordHeader();
    if (!IsTagType(next.type))
        return false;
    if (next.previousTagSize == candidate.dataSize + kFlvTagHeaderSize)
        return true;
    return prevTagSizeUnreliable && next.timestamp >= candidate.timestamp &&
           next.timestamp - candidate.timestamp <= kMaxTagGapMs;
}

bool CFLVTagReader::SyncToTag(LONGLONG& pos) {
    file->Seek(pos);
    for (;;) {
        LONGLONG remaining = file->GetAvailable() - file->GetPos();
        if (remaining < static_cast<LONGLONG>(kFlvRecordHeaderSize))
            return false;
        // Each step consumes a byte, so the scan ends within the available data.
        for (ULONGLONG type = file->BitRead(8); type != kFlvTagAudio && type != kFlvTagVideo;
             type = file->BitRead(8)) {
            if (--remaining < static_cast<LONGLONG>(kFlvRecordHeaderSize))
                return false;
        }
        // The record starts at its PreviousTagSize, 4 bytes before the type byte just read;
        // a type byte in the first 4 bytes of the file cannot start one.
        const LONGLONG candidate = file->GetPos() - 5;
        if (candidate < 0)
            continue;
        pos = candidate;
        if (IsPlausibleRecord(pos)) {
            file->Seek(pos);
            return true;
        }
        file->Seek(pos + 5);
    }
}

std::int32_t CFLVTagReader::DetectHevcStartCodes(LONGLONG nalLengthSize) {
    constexpr std::int32_t kLengthPrefixed = 1;
    constexpr std::int32_t kStartCodes = 2;
    if (!file->IsWholeFileAvailable())
        return kLengthPrefixed;
    const LONGLONG saved = file->GetPos();
    const LONGLONG half = file->GetLength() / 2;
    std::int32_t result = kLengthPrefixed;
    LONGLONG pos = saved;
    if (SyncToTag(pos)) {
        // Every pass moves past one whole tag, and the scan stops at half the file.
        for (FlvTag tag{}; ReadTag(tag, false);) {
            if (file->GetPos() >= half || file->GetRemaining() < tag.dataSize)
                break;
            const LONGLONG next = file->GetPos() + tag.dataSize;
            FlvVideoTagHeader header{};
            if (tag.type != kFlvTagVideo || tag.dataSize == 0 || !ReadTag(header)) {
                file->Seek(next);
                continue;
            }
            std::vector<BYTE> data;
            try {
                data.resize(tag.dataSize - 1);
            } catch (const std::bad_alloc&) {
                break;
            }
            file->ByteRead(data.data(), static_cast<LONGLONG>(data.size()));
            constexpr std::size_t kPacketHeaderBytes = 4; // packet type, composition time
            if (data.size() > kPacketHeaderBytes &&
                CarriesStartCodes(std::span(data).subspan(kPacketHeaderBytes), nalLengthSize))
                result = kStartCodes;
            break;
        }
    }
    file->Seek(saved);
    return result;
}
