// Continuous time: the repairs of the time line learnt from the file's tags, the headers of
// concatenated files passed over, and what the repairs mean for the index, the duration and
// the discontinuities of the samples.
#include "flv/enhanced_tracks.h"
#include "flv/flv_file_header.h"
#include "flv/flv_format.h"
#include "flv/flv_splitter.h"
#include "flv/saturating_cast.h"
#include "platform/sdk/reference_time_units.h"
#include "trace/trace.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

// The first letter of the signature, where a record's tag type byte would be.
constexpr ULONGLONG kSignatureFirstByte = kFlvSignature >> 16;

} // namespace

STDMETHODIMP CFLVSplitter::SetParameter(LONG id, LONG* value) {
    if (id != kBackdoorForwardJumpRepairMs) {
        return CBaseSplitter::SetParameter(id, value);
    }
    if (!value) {
        return E_POINTER;
    }
    timeRepairSettings.forwardMs = static_cast<std::uint32_t>(std::max<LONG>(*value, 0));
    return S_OK;
}

bool CFLVSplitter::SkipNextFileHeader() {
    // At every record: a type byte in the window that is not the signature's settles it.
    if (const BYTE* held = file->PeekWindow(kFlvRecordHeaderSize);
        held && held[kFlvPreviousTagSizeBytes] != kSignatureFirstByte) {
        return false;
    }
    const LONGLONG record = file->GetPos();
    const LONGLONG headerEnd = record + kFlvPreviousTagSizeBytes + kFlvHeaderSize;
    if (record <= LONGLONG{dataOffset} || AvailableLength() < headerEnd) {
        return false;
    }
    // Cheap for every record: the read starts at the record, as the record's own read does,
    // and only a record whose type byte is the signature's is looked at further.
    file->BitRead(32);
    std::array<BYTE, kFlvHeaderSize> header{};
    const bool signature = file->BitRead(8, true) == kSignatureFirstByte;
    const std::optional<std::uint32_t> offset =
        signature && SUCCEEDED(file->ByteRead(header.data(), header.size()))
            ? FlvFirstRecordOffset(header)
            : std::nullopt;
    if (!offset) {
        file->Seek(record);
        return false;
    }
    const LONGLONG next = record + kFlvPreviousTagSizeBytes + LONGLONG{*offset};
    VT_TRACE("byte %lld: the header of a concatenated file; its first record is at byte %lld",
             static_cast<long long>(record + kFlvPreviousTagSizeBytes),
             static_cast<long long>(next));
    timeRepair.NextFile(record, next);
    file->Seek(next);
    return true;
}

void CFLVSplitter::LearnAtFrontier(const FlvTag& tag, LONGLONG record, LONGLONG next,
                                   const FlvBodyStart& start) {
    if (record > timeRepair.Frontier()) {
        // After a seek that skipped the records before it, a file taken as continuous is
        // learnt from what plays, so that a repair there still shows.
        timeRepair.Resume(record);
    }
    if (record != timeRepair.Frontier()) {
        return;
    }
    if (start.known && !start.enhanced) {
        LearnRecord(tag, record, next, start); // a legacy tag's test reads nothing
        return;
    }
    const LONGLONG body = file->GetPos();
    LearnRecord(tag, record, next);
    file->Seek(body);
}

void CFLVSplitter::LearnRecordsUntil(REFERENCE_TIME fileTime) {
    LearnRecords(fileTime, -1);
}

void CFLVSplitter::LearnBeforeSeek(REFERENCE_TIME start, REFERENCE_TIME reach) {
    if (timeRepair.Resumed() && !timeRepair.Repairs().empty()) {
        // Playback past skipped records found a repair: the presumption was wrong, and what
        // was learnt after the skip counts from it. Learnt again from the data start.
        VT_TRACE("time line: a repair at byte %lld in a file taken as continuous; learning it "
                 "from the data start",
                 static_cast<long long>(timeRepair.Repairs().front().position));
        timeRepair.Restart(dataOffset, timeRepairSettings);
    }
    if (timeRepair.Presumed()) {
        return;
    }
    LearnRecordsUntil(reach);
    LearnThroughIndexEntry(start);
}

void CFLVSplitter::LearnThroughIndexEntry(REFERENCE_TIME start) {
    if (!keyframeIndex || keyframeIndex->entryCount <= 0 || start >= indexLimit) {
        return;
    }
    // An index written from raw times past a reset names, for a time of the first part, a
    // keyframe of a later one (the later position wins among equal times): the repairs
    // before the entry's tag tell whether it still holds.
    const std::int32_t i = keyframeIndex->Lookup(start);
    if (i >= 0) {
        LearnRecords(std::numeric_limits<REFERENCE_TIME>::min(),
                     SaturatingCast<LONGLONG>(keyframeIndex->positions[i]));
    }
}

void CFLVSplitter::LearnRecords(REFERENCE_TIME fileTime, LONGLONG throughPosition) {
    const LONGLONG saved = file->GetPos();
    const LONGLONG from = timeRepair.Frontier();
    file->Seek(from);
    // Each pass moves past a whole record or a header; what has not arrived is learnt by the
    // demux loop when it reads it.
    for (REFERENCE_TIME learnt = std::numeric_limits<REFERENCE_TIME>::min();
         (learnt < fileTime || timeRepair.Frontier() <= throughPosition) && !IsCommandPending();) {
        if (SkipNextFileHeader()) {
            continue;
        }
        const LONGLONG record = file->GetPos();
        if (AvailableLength() - record < static_cast<LONGLONG>(kFlvRecordHeaderSize)) {
            break;
        }
        const FlvTag tag = ReadRecordHeader();
        const LONGLONG next = file->GetPos() + tag.dataSize;
        if (next > AvailableLength()) {
            break;
        }
        // A decoder configuration just before a jump still has the old offset: its time
        // would end the walk before the jump is learnt.
        if (LearnRecord(tag, record, next)) {
            learnt = std::max(learnt, RepairedTime(tag, record));
        }
        file->Seek(next);
    }
    if (timeRepair.Frontier() > from) {
        VT_TRACE("time line: read the records from byte %lld to byte %lld",
                 static_cast<long long>(from), static_cast<long long>(timeRepair.Frontier()));
    }
    file->Seek(saved);
    UpdateIndexLimit();
}

bool CFLVSplitter::LearnRecord(const FlvTag& tag, LONGLONG record, LONGLONG next,
                               const FlvBodyStart& start) {
    // Sequence headers sit at 0 before media at a later time, and command frames have times
    // of their own: only media moves the time line.
    if ((tag.type == kFlvTagAudio || tag.type == kFlvTagVideo) &&
        CarriesMedia(tag, VideoFrames::kAnyFrame, start)) {
        timeRepair.Learn(RepairStreamOf(tag.type), record, next, tag.timestamp);
        return true;
    }
    timeRepair.Pass(record, next);
    return false;
}

bool CFLVSplitter::SameRepair(const FlvTag& tag, LONGLONG a, LONGLONG b) const {
    const TimeRepairStream stream = RepairStreamOf(tag.type);
    return timeRepair.RepairAt(stream, a) == timeRepair.RepairAt(stream, b);
}

REFERENCE_TIME CFLVSplitter::RepairedTime(const FlvTag& tag, LONGLONG record) const {
    return RepairedMs(tag, record) * kReferenceTimePerMs;
}

LONGLONG CFLVSplitter::PreviousRecord(LONGLONG record, const FlvTag& tag) {
    constexpr LONGLONG kRecordToTag = kFlvPreviousTagSizeBytes;
    const LONGLONG header = timeRepair.HeaderBefore(record);
    if (header < 0) {
        return record - kRecordToTag - LONGLONG{tag.previousTagSize};
    }
    // A concatenated file's first record names no tag before it; the PreviousTagSize before
    // its header names the first file's last tag.
    file->Seek(header);
    return header - kRecordToTag - static_cast<LONGLONG>(file->BitRead(32));
}

void CFLVSplitter::UpdateIndexLimit() {
    const std::vector<TimeRepair>& repairs = timeRepair.Repairs();
    if (repairs.empty() || indexLimit != std::numeric_limits<REFERENCE_TIME>::max()) {
        return;
    }
    const TimeRepair& first = repairs.front();
    // The index's times are the file's own: past the first repair they are not the repaired
    // ones, so those entries go and the scans serve the targets there.
    const LONGLONG firstRepairedMs =
        LONGLONG{first.rawMs} + first.offsetMs - LONGLONG{firstTimestamp};
    indexLimit = std::max<LONGLONG>(firstRepairedMs, 0) * kReferenceTimePerMs;
    if (keyframeIndex) {
        CKeyframeIndex& index = *keyframeIndex;
        std::int32_t kept = 0;
        const auto firstTag = static_cast<ULONGLONG>(first.position) + kFlvPreviousTagSizeBytes;
        while (kept < index.entryCount && index.positions[kept] < firstTag &&
               index.times[kept] < indexLimit) {
            ++kept;
        }
        index.entryCount = kept;
    }
    VT_TRACE("time line: repaired from byte %lld; the keyframe index serves only the first "
             "%.3f s",
             static_cast<long long>(first.position), TraceSeconds(indexLimit));
}

void CFLVSplitter::FinishTimeLine() {
    indexLimit = std::numeric_limits<REFERENCE_TIME>::max();
    UpdateIndexLimit();
    if (!file->IsWholeFileAvailable()) {
        return;
    }
    // The tail scan counts on the repairs of the whole file; so does a file whose first tags
    // were repaired already, whose metadata duration is the span of raw times or the first
    // concatenated file's. A metadata duration that the file's end agrees with is kept
    // without reading the file: the walk costs a read per tag.
    if (durationFromMetadata && timeRepair.Repairs().empty()) {
        const MetadataTail tail = CheckTailAgainstMetadata();
        if (tail == MetadataTail::kAgrees) {
            PresumeContinuityIfConsistent();
        }
        if (tail != MetadataTail::kContradicts) {
            return;
        }
    }
    LearnRecordsUntil(std::numeric_limits<REFERENCE_TIME>::max());
    if (!durationFromMetadata || !timeRepair.Repairs().empty()) {
        duration = 0;
        durationFromMetadata = false;
        ScanTailForDuration();
    }
}

void CFLVSplitter::PresumeContinuityIfConsistent() {
    // Seeks need the repairs before their target; finding them costs a read of every record
    // header up to it, a scattered read of the whole file's first part. Most files have no
    // repair, and this one says so cheaply: no repair among the first tags, a metadata
    // duration that its last tag's time matches (within the backward threshold), a metadata
    // file size that is the file's length (a file joined with cat is longer than its first
    // part states), and an index whose positions rise with its times. Seeks then skip the
    // walk; playback still learns what it plays, and a repair found there sends later seeks
    // back to walking from the data start.
    // What defeats it: repairs that leave the last tag's raw time where the metadata puts
    // the end, i.e. a reset whose metadata an injector wrote afterwards from the raw times
    // (or a reset and a forward jump that cancel out), with the exact file size and no index
    // entry past the reset at a time before it. Such a file's seeks go by the raw tag times,
    // as every reader that does not repair time does; playback from the start is still
    // repaired. Forward jumps do not move the last tag against the duration, so the rule
    // holds only while they are kept.
    const bool indexRises = !keyframeIndex || std::is_sorted(keyframeIndex->positions.get(),
                                                             keyframeIndex->positions.get() +
                                                                 keyframeIndex->entryCount);
    if (timeRepairSettings.forwardMs != 0 || metadataFileSize != file->GetLength() || !indexRises) {
        return;
    }
    VT_TRACE("time line: the metadata, the file size and the last tag agree; taken as "
             "continuous, seeks do not read the records before their target");
    timeRepair.PresumeContinuous();
}

CFLVSplitter::MetadataTail CFLVSplitter::CheckTailAgainstMetadata() {
    const LONGLONG length = file->GetLength();
    if (metadataFileSize > 0 && length > metadataFileSize) {
        VT_TRACE("the file has %lld bytes past the size its metadata states (%lld): looking "
                 "for repairs of the time line through the whole file",
                 static_cast<long long>(length - metadataFileSize),
                 static_cast<long long>(metadataFileSize));
        return MetadataTail::kContradicts;
    }
    // The last record, through the PreviousTagSize at the end; a file that ends otherwise
    // (cut, or without its last PreviousTagSize) keeps its metadata duration.
    const LONGLONG lastSize = length - LONGLONG{kFlvPreviousTagSizeBytes};
    if (lastSize < LONGLONG{dataOffset} + LONGLONG{kFlvRecordHeaderSize}) {
        return MetadataTail::kNoEvidence;
    }
    file->Seek(lastSize);
    const LONGLONG record =
        lastSize - static_cast<LONGLONG>(file->BitRead(32)) - LONGLONG{kFlvPreviousTagSizeBytes};
    if (record < LONGLONG{dataOffset} || record > lastSize - LONGLONG{kFlvRecordHeaderSize}) {
        return MetadataTail::kNoEvidence;
    }
    file->Seek(record);
    const FlvTag tag = ReadRecordHeader();
    if ((tag.type != kFlvTagAudio && tag.type != kFlvTagVideo) ||
        file->GetPos() + LONGLONG{tag.dataSize} != lastSize) {
        return MetadataTail::kNoEvidence;
    }
    const LONGLONG lastMs = LONGLONG{tag.timestamp} - LONGLONG{firstTimestamp};
    const LONGLONG durationMs = duration.Load() / kReferenceTimePerMs;
    if (std::llabs(lastMs - durationMs) <= LONGLONG{timeRepairSettings.backwardMs}) {
        return MetadataTail::kAgrees;
    }
    VT_TRACE("the last tag (byte %lld) is at %lld ms, the metadata duration %lld ms: looking "
             "for repairs of the time line through the whole file",
             static_cast<long long>(record + kFlvPreviousTagSizeBytes),
             static_cast<long long>(lastMs), static_cast<long long>(durationMs));
    return MetadataTail::kContradicts;
}

void CFLVSplitter::NoteRepairChange(TimeRepairStream stream, DWORD trackNumber,
                                    std::ptrdiff_t repair) {
    // One look-up: the track's entry is found or made at once. It holds `repair` after.
    const auto [seen, first] = repairSeen.try_emplace(trackNumber, repair);
    if (!first && repair != seen->second) {
        discontinuityDue[trackNumber] = true;
        seen->second = repair;
    }
    lastSeenRepair[stream] = SeenRepair{true, trackNumber, repair};
}
