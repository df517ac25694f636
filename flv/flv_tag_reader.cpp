#include "flv/flv_tag_reader.h"

#include "flv/flv_format.h"
#include "flv/start_code_probe.h"
#include "nal/big_endian.h"
#include "platform/win32/sleep.h"
#include "trace/trace.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <new>
#include <span>
#include <vector>

namespace {

bool IsTagType(std::uint32_t type) {
    return type == kFlvTagAudio || type == kFlvTagVideo || type == kFlvTagScript;
}

// The following record may carry a wrong PreviousTagSize: then a tag that follows within a
// second still marks a boundary.
constexpr std::uint32_t kMaxTagGapMs = 1000;

} // namespace

bool CFLVTagReader::WaitForArrival(DWORD count, [[maybe_unused]] const char* label) {
    if (std::max<LONGLONG>(AvailableLength() - file->GetPos(), 0) >= static_cast<LONGLONG>(count)) {
        return true;
    }
    using Clock = std::chrono::steady_clock;
    LONGLONG seen = file->GetAvailable();
    Clock::time_point lastGrowth = Clock::now();
    for (;;) {
        if (IsCommandPending()) {
            return false;
        }
        const LONGLONG available = file->GetAvailable();
        // The source may have completed since the last look: what came may be enough.
        if (available - file->GetPos() >= static_cast<LONGLONG>(count)) {
            return true;
        }
        if (file->GetLength() <= available) {
            return false;
        }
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
    if (file->BitRead(24) != kFlvSignature) {
        VT_TRACE("no FLV signature at byte 0; not an FLV stream, refused");
        return false;
    }
    header.version = static_cast<std::uint8_t>(file->BitRead(8));
    if (header.version != kFlvVersion) {
        VT_TRACE("FLV version %u at byte 3, only version 1 is read; refused",
                 unsigned{header.version});
        return false;
    }
    header.flags = static_cast<std::uint8_t>(file->BitRead(8));
    header.dataOffset = static_cast<std::uint32_t>(file->BitRead(32));
    return true;
}

namespace {

using RecordHeaderBytes = std::span<const BYTE, kFlvRecordHeaderSize>;

// The field of `Count` (at most 4) bytes at `Offset` of a record header, loaded byte by byte
// with fixed indices (the demux loop parses a header at every tag; a loop over a span costs
// several times as much).
template <std::size_t Offset, std::size_t Count>
std::uint32_t Field(RecordHeaderBytes bytes) {
    static_assert(Count >= 3 && Count <= 4 && Offset + Count <= kFlvRecordHeaderSize);
    std::uint32_t value = (std::uint32_t{bytes[Offset]} << 16) |
                          (std::uint32_t{bytes[Offset + 1]} << 8) | bytes[Offset + 2];
    if constexpr (Count == 4) {
        value = (value << 8) | bytes[Offset + 3];
    }
    return value;
}

FlvTag ParseRecordHeader(RecordHeaderBytes bytes) {
    FlvTag tag{};
    tag.previousTagSize = Field<0, 4>(bytes);
    tag.type = bytes[4];
    tag.dataSize = Field<5, 3>(bytes);
    tag.timestamp = (std::uint32_t{bytes[11]} << 24) | Field<8, 3>(bytes);
    tag.streamId = Field<12, 3>(bytes);
    return tag;
}

} // namespace

FlvTag CFLVTagReader::ReadRecordHeader() {
    // FLV fields are whole bytes, so the reader stands on a byte boundary here: one read of
    // the 15 bytes gives what 15 one-byte bit reads would, at a fraction of the cost. Where
    // they are not all there, the field-by-field reads keep their end-of-data behaviour.
    if (const BYTE* held = file->TakeFromWindow(kFlvRecordHeaderSize)) {
        return ParseRecordHeader(
            std::span<const BYTE, kFlvRecordHeaderSize>(held, kFlvRecordHeaderSize));
    }
    const LONGLONG start = file->GetPos();
    if (AvailableLength() - start >= static_cast<LONGLONG>(kFlvRecordHeaderSize)) {
        std::array<BYTE, kFlvRecordHeaderSize> bytes{};
        if (file->ByteRead(bytes.data(), static_cast<LONGLONG>(bytes.size())) == S_OK) {
            return ParseRecordHeader(bytes);
        }
        file->Seek(start);
    }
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
    if (!WaitForData(kFlvRecordHeaderSize, "CFLVSplitter::ReadTag")) {
        return false;
    }
    tag = ReadRecordHeader();
    if (!waitForBody || WaitForData(tag.dataSize, "CFLVSplitter::ReadTag")) {
        return true;
    }
    // A pending command ends the wait on purpose; otherwise the data ends inside the tag.
    if (TraceEnabled() && !IsCommandPending()) {
        TraceLine("tag at byte %lld (%u ms) claims %u bytes, %lld remain; not read",
                  static_cast<long long>(file->GetPos() - kFlvTagHeaderSize), tag.timestamp,
                  tag.dataSize, static_cast<long long>(AvailableLength() - file->GetPos()));
    }
    return false;
}

bool CFLVTagReader::ReadTag(FlvVideoTagHeader& header) {
    if (!WaitForData(1, "CFLVSplitter::ReadTag")) {
        return false;
    }
    // The next 8 bits in one read, split into the fields: what a read of each field would
    // give, without a buffered bit read per field (the worker reads this at every tag).
    const auto byte = static_cast<std::uint8_t>(file->BitRead(8));
    header.frameType = static_cast<std::uint8_t>(byte >> 4);
    header.codecId = static_cast<std::uint8_t>(byte & 0x0F);
    return true;
}

bool CFLVTagReader::ReadTag(FlvAudioTagHeader& header) {
    if (!WaitForData(1, "CFLVSplitter::ReadTag")) {
        return false;
    }
    header =
        AudioTagHeaderOf(static_cast<std::uint8_t>(file->BitRead(8))); // as in the video header
    return true;
}

bool CFLVTagReader::IsPlausibleRecord(LONGLONG pos) {
    file->Seek(pos);
    if (!WaitForData(kFlvRecordHeaderSize, "CFLVSplitter::ReadTag")) {
        return false;
    }
    const FlvTag candidate = ReadRecordHeader();
    const LONGLONG end = file->GetPos() + candidate.dataSize;
    const LONGLONG available = AvailableLength();
    // The bytes at `end` are peeked: the reader's window stays at the scan, where the next
    // candidate is read.
    if (end == available - kFlvPreviousTagSizeBytes) {
        // The last tag of the data, followed only by its size field. A DataSize inside a
        // payload lands here by chance now and then, so the size field must agree too.
        std::array<BYTE, kFlvPreviousTagSizeBytes> trailing{};
        return prevTagSizeUnreliable ||
               (file->PeekAt(end, trailing.data(), trailing.size()) == S_OK &&
                nal::LoadBigEndian(trailing) == candidate.dataSize + kFlvTagHeaderSize);
    }
    if (end > available - static_cast<LONGLONG>(kFlvRecordHeaderSize + kFlvPreviousTagSizeBytes)) {
        return false;
    }
    file->Seek(end);
    std::array<BYTE, kFlvRecordHeaderSize> bytes{};
    if (!WaitForData(kFlvRecordHeaderSize, "CFLVSplitter::ReadTag") ||
        file->PeekAt(end, bytes.data(), bytes.size()) != S_OK) {
        return false;
    }
    const FlvTag next = ParseRecordHeader(bytes);
    if (!IsTagType(next.type)) {
        return false;
    }
    if (next.previousTagSize == candidate.dataSize + kFlvTagHeaderSize) {
        return true;
    }
    return prevTagSizeUnreliable && next.timestamp >= candidate.timestamp &&
           next.timestamp - candidate.timestamp <= kMaxTagGapMs;
}

bool CFLVTagReader::SyncToTag(LONGLONG& pos) {
    static_assert((kFlvTagAudio | 1) == kFlvTagVideo, "one test finds both type bytes");
    const LONGLONG from = pos;
    // The data is taken in chunks rather than a bit read per byte: the scan may cross a whole
    // large video tag, with a candidate type byte every hundred bytes or so.
    std::array<BYTE, 4096> chunk{};
    for (LONGLONG at = pos;;) {
        // A type byte counts while a record header still fits after its record's start.
        const LONGLONG last = AvailableLength() - static_cast<LONGLONG>(kFlvRecordHeaderSize);
        const LONGLONG size = std::min<LONGLONG>(last - at + 1, chunk.size());
        const LONGLONG delivered = size > 0 ? ReadChunk(at, chunk.data(), size) : 0;
        for (LONGLONG i = 0; i < delivered; ++i) {
            // The record starts at its PreviousTagSize, 4 bytes before the type byte; a type
            // byte in the first 4 bytes of the file cannot start one.
            const LONGLONG candidate = at + i + 1 - kFlvRecordThroughTypeSize;
            if ((chunk[static_cast<std::size_t>(i)] | 1) == kFlvTagVideo && candidate >= 0 &&
                IsPlausibleRecord(candidate)) {
                pos = candidate;
                if (pos != from) {
                    VT_TRACE("resynchronised: the first whole tag after byte %lld is at byte %lld",
                             static_cast<long long>(from),
                             static_cast<long long>(pos + kFlvPreviousTagSizeBytes));
                }
                file->Seek(pos);
                return true;
            }
        }
        // A read that fails ends the scan where the delivered bytes end.
        if (size <= 0 || delivered < size) {
            VT_TRACE("no tag boundary from byte %lld to the end of the data",
                     static_cast<long long>(from));
            return false;
        }
        at += size;
    }
}

LONGLONG CFLVTagReader::ReadChunk(LONGLONG at, BYTE* out, LONGLONG size) {
    file->Seek(at);
    static_cast<void>(file->ByteRead(out, size));
    return std::clamp<LONGLONG>(file->GetPos() - at, 0, size);
}

HevcProbeResult CFLVTagReader::DetectHevcStartCodes(LONGLONG nalLengthSize) {
    if (!file->IsWholeFileAvailable()) {
        return HevcProbeResult::kLengthPrefixed;
    }
    const LONGLONG saved = file->GetPos();
    const LONGLONG half = file->GetLength() / 2;
    HevcProbeResult result = HevcProbeResult::kLengthPrefixed;
    LONGLONG pos = saved;
    if (SyncToTag(pos)) {
        // Every pass moves past one whole tag, and the scan stops at half the file.
        for (FlvTag tag{}; ReadTag(tag, false);) {
            if (file->GetPos() >= half || file->GetRemaining() < tag.dataSize) {
                break;
            }
            const LONGLONG next = file->GetPos() + tag.dataSize;
            FlvVideoTagHeader header{};
            if (tag.type != kFlvTagVideo || tag.dataSize == 0 || !ReadTag(header)) {
                file->Seek(next);
                continue;
            }
            std::vector<BYTE> data;
            try {
                data.resize(tag.dataSize - kFlvMediaSubHeaderSize);
            } catch (const std::bad_alloc&) {
                break;
            }
            // Bytes a failing read leaves out stay zero and carry no start code.
            static_cast<void>(file->ByteRead(data.data(), static_cast<LONGLONG>(data.size())));
            if (data.size() > kFlvAvcPacketHeaderSize &&
                CarriesStartCodes(std::span(data).subspan(kFlvAvcPacketHeaderSize),
                                  nalLengthSize)) {
                result = HevcProbeResult::kStartCodes;
            }
            break;
        }
    }
    file->Seek(saved);
    return result;
}
