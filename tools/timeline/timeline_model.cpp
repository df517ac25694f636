/*
 * Walks an FLV file record by record and fills a TimelineModel with its tags and events.
 * ScanTimeline finds the file size, CheckHeader sets the data offset, and WalkTags goes on from
 * there. For each whole record ReadTagFlags reads the flags from the data, then EventFinder works
 * out the tag's offset and events, and only then is the tag stored. Tags must reach EventFinder in
 * file order, since each is judged by the state that earlier ones left. All reading shares one
 * stream, so its position matters between calls.
 */
#include "tools/timeline/timeline_model.h"

#include "flv/enhanced_tag.h"
#include "flv/flv_file_header.h"
#include "flv/flv_format.h"
#include "flv/time_repair.h"

#include <algorithm>
#include <array>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes at most 4 bytes, or the first ones are shifted out. The three bytes 00 01 2C give 300.
std::uint32_t BigEndian(const std::uint8_t* bytes, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// Up to `count` bytes at the stream's position; fewer at the end of the input.
Bytes ReadUpTo(std::istream& in, std::size_t count) {
    Bytes bytes(count);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    // Cut to what was really read. A short read also leaves the stream in a failed state, which
    // has to be cleared before the next seek.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

std::optional<TimelineStream> StreamOf(std::uint8_t type) {
    switch (type) {
    case kFlvTagAudio:
        return TimelineStream::kAudio;
    case kFlvTagVideo:
        return TimelineStream::kVideo;
    case kFlvTagScript:
        return TimelineStream::kScript;
    default:
        return std::nullopt;
    }
}

// The video codecs whose second data byte tells a configuration from NAL units; for others that
// byte is not looked at as a packet type.
bool HasPacketType(std::uint8_t codecId) {
    return codecId == kFlvCodecAvc || codecId == kFlvCodecHevc12 || codecId == kFlvCodecHevc13;
}

// The flags from the first two data bytes (fewer for a short tag); true when the tag carries
// media as the splitter counts it for the time line: not a decoder configuration, an end of
// sequence or a command frame.
bool ReadFlags(const Bytes& head, TimelineTag& tag) {
    if (head.empty()) {
        return false;
    }
    const bool typed = head.size() > kFlvMediaSubHeaderSize;
    // 0xFF equals none of the packet types compared below, so a one-byte AVC or AAC tag counts
    // neither as a sequence header nor as media.
    const std::uint8_t packetType = typed ? head[1] : 0xFF;
    const bool sequenceHeader = packetType == kFlvAvcSequenceHeader;
    if (tag.stream == TimelineStream::kVideo) {
        // The high four bits are the frame type and the low four the codec: 0x17 is a key frame
        // (1) of AVC (7).
        const auto frameType = static_cast<std::uint8_t>(head[0] >> 4);
        const bool nalUnits = HasPacketType(head[0] & 0x0F);
        tag.keyframe = frameType == kFlvFrameKey;
        tag.sequenceHeader = sequenceHeader && nalUnits;
        return frameType != kFlvFrameCommand && (!nalUnits || packetType == kFlvAvcNalu);
    }
    if (tag.stream == TimelineStream::kAudio) {
        const bool aac = (head[0] >> 4) == kFlvSoundAac;
        tag.sequenceHeader = sequenceHeader && aac;
        return !aac || packetType == kFlvAacRaw;
    }
    return false;
}

// The flags of an enhanced message, read by the splitter's own reading of its items; the
// reader stands after the first bytes `head` of the tag's data.
bool ReadEnhancedFlags(std::istream& in, Bytes head, TimelineTag& tag) {
    const FlvTagType kind = tag.stream == TimelineStream::kVideo ? kFlvTagVideo : kFlvTagAudio;
    // `head` has been taken from the stream already, so only the remainder is read and joined to
    // it. Unlike the older layout, the whole message is needed here.
    const Bytes rest = ReadUpTo(in, tag.dataSize - head.size());
    head.insert(head.end(), rest.begin(), rest.end());
    const EnhancedTagRole role = EnhancedTagRoleOf(head, kind);
    tag.keyframe = role.keyFrame;
    tag.sequenceHeader = role.sequenceStart;
    return role.CarriesMedia(kind);
}

// The flags of an audio or video tag from its data; the reader stands at the data, which
// lies whole in the file.
bool ReadTagFlags(std::istream& in, TimelineTag& tag) {
    // Two bytes are enough to choose the layout. The stream is left right behind them, where
    // ReadEnhancedFlags continues.
    const Bytes head = ReadUpTo(in, std::min<std::uint32_t>(tag.dataSize, 2));
    const bool audioOrVideo = tag.stream != TimelineStream::kScript;
    const FlvTagType kind = tag.stream == TimelineStream::kVideo ? kFlvTagVideo : kFlvTagAudio;
    // The test for the stream comes first because `kind` says audio for a script tag as well.
    if (audioOrVideo && IsEnhancedBody(head, kind)) {
        return ReadEnhancedFlags(in, head, tag);
    }
    return ReadFlags(head, tag);
}

bool CheckHeader(std::istream& in, TimelineModel& model, std::string& reason) {
    const Bytes header = ReadUpTo(in, kFlvHeaderSize);
    if (header.empty()) {
        reason = "an empty file, not FLV";
        return false;
    }
    const std::array<std::uint8_t, 4> signature{'F', 'L', 'V', kFlvVersion};
    // Compares only the bytes there are, so a file holding just "FL" is reported as truncated, not
    // as something other than FLV.
    if (!std::equal(header.begin(), header.begin() + std::min<std::size_t>(header.size(), 4),
                    signature.begin())) {
        reason = "not an FLV file (it does not begin with \"FLV\" version 1)";
        return false;
    }
    if (header.size() < kFlvHeaderSize) {
        reason = "truncated: the file ends inside the FLV header";
        return false;
    }
    model.dataOffset = BigEndian(&header[5], 4);
    // An offset equal to the file size is accepted and gives a time line without tags.
    if (model.dataOffset < kFlvHeaderSize || model.dataOffset > model.fileSize) {
        reason = "the FLV header's data offset is outside the file";
        return false;
    }
    return true;
}

TimelineEventKind RepairEventKind(TimeRepairKind kind) {
    switch (kind) {
    case TimeRepairKind::kWrap:
        return TimelineEventKind::kWrap;
    case TimeRepairKind::kForward:
        return TimelineEventKind::kRepairedForwardJump;
    case TimeRepairKind::kNextFile:
        return TimelineEventKind::kNextFile;
    // Leaves the switch for the return below, which also covers a value outside the enum.
    case TimeRepairKind::kBackward:
        break;
    }
    return TimelineEventKind::kReset;
}

// Follows the tags in file order: the splitter's repair of the time line, and each media
// tag compared with the previous one of its stream on the repaired line.
class EventFinder {
public:
    EventFinder(const TimelineSettings& settings, std::int64_t dataOffset,
                std::vector<TimelineEvent>& events)
        : settings(settings), events(events) {
        repair.Restart(dataOffset, {settings.backwardJumpMs, settings.forwardRepairMs});
    }

    // Emits nothing itself; a repair becomes an event when Add sees Learn lengthen the list.
    void NextFile(std::int64_t record, std::int64_t next) { repair.NextFile(record, next); }

    // `tag` begins at `record` and ends at `next`; its offset is filled in.
    void Add(TimelineTag& tag, bool carriesMedia, std::int64_t record, std::int64_t next) {
        auto& state = streams[static_cast<std::size_t>(tag.stream)];
        if (tag.sequenceHeader) {
            // The first header is only remembered. Each later one is an event even if its bytes
            // are the same, since the contents are not compared.
            if (state.sawSequenceHeader) {
                Emit(TimelineEventKind::kSequenceHeaderChange, tag, state.lastMs);
            }
            state.sawSequenceHeader = true;
        }
        // These tags neither teach the repair nor touch the stream's last times, so a
        // configuration stamped 0 in mid-file is not taken for a jump.
        if (tag.stream == TimelineStream::kScript || !carriesMedia) {
            repair.Pass(record, next);
            tag.offsetMs = tag.stream == TimelineStream::kScript ? 0 : OffsetAt(tag, record);
            return;
        }
        // Counted before Learn, because a longer list is how a new repair is noticed. The offset
        // is fetched after Learn so that it includes that repair.
        const std::size_t repairs = repair.Repairs().size();
        repair.Learn(RepairStream(tag), record, next, tag.timeMs);
        tag.offsetMs = OffsetAt(tag, record);
        // A repaired jump is reported once, as the repair; the gap and jump thresholds are not
        // applied to it.
        if (repair.Repairs().size() > repairs) {
            Emit(RepairEventKind(repair.Repairs().back().kind), tag, state.lastMs);
        } else if (state.sawMedia) {
            CompareTimes(tag, state);
        }
        state.sawMedia = true;
        state.lastMs = tag.timeMs;
        state.lastRepairedMs = tag.timeMs + tag.offsetMs;
    }

private:
    struct StreamState {
        bool sawMedia = false;
        bool sawSequenceHeader = false;
        std::uint32_t lastMs = 0;
        std::int64_t lastRepairedMs = 0;
    };

    // Everything but video maps to audio; Add keeps script tags from getting here.
    static TimeRepairStream RepairStream(const TimelineTag& tag) {
        return tag.stream == TimelineStream::kVideo ? kRepairVideo : kRepairAudio;
    }

    std::int64_t OffsetAt(const TimelineTag& tag, std::int64_t record) const {
        return repair.OffsetAt(RepairStream(tag), record);
    }

    // Measures the step in 64 bits on the repaired line. With the default settings, a last time of
    // 5000 and a new one of 6500 is a gap, 17000 a forward jump; the larger threshold is tested
    // first so that one step gives one event.
    void CompareTimes(const TimelineTag& tag, const StreamState& state) {
        const std::int64_t step = tag.timeMs + tag.offsetMs - state.lastRepairedMs;
        if (step > std::int64_t{settings.forwardJumpMs}) {
            Emit(TimelineEventKind::kForwardJump, tag, state.lastMs);
        } else if (step > std::int64_t{settings.gapMs}) {
            Emit(TimelineEventKind::kGap, tag, state.lastMs);
        }
    }

    void Emit(TimelineEventKind kind, const TimelineTag& tag, std::uint32_t fromMs) {
        events.push_back({kind, tag.stream, tag.position, fromMs, tag.timeMs, tag.offsetMs});
    }

    // Held by reference, as is the event list, so both must outlive the finder.
    const TimelineSettings& settings;
    std::vector<TimelineEvent>& events;
    FlvTimeRepair repair;
    std::array<StreamState, kTimelineStreamCount> streams{};
};

// The first record of a file joined with cat whose header follows the PreviousTagSize at
// `record`, as the splitter passes over it; nothing when none does.
std::optional<std::int64_t> NextFileRecord(std::istream& in, const Bytes& record,
                                           std::int64_t position) {
    // A cheap look at the type byte for the signature's first letter, "F", before seeking for the
    // whole header. That letter is no tag type, so if no header follows, WalkTags ends at this
    // record and the moved stream position does not matter.
    if (record.size() <= kFlvPreviousTagSizeBytes ||
        record[kFlvPreviousTagSizeBytes] != (kFlvSignature >> 16)) {
        return std::nullopt;
    }
    in.clear();
    in.seekg(position + kFlvPreviousTagSizeBytes);
    const std::optional<std::uint32_t> offset = FlvFirstRecordOffset(ReadUpTo(in, kFlvHeaderSize));
    if (!offset) {
        return std::nullopt;
    }
    // For a record at 1000 and an offset of 9 the next record is at 1013.
    return position + kFlvPreviousTagSizeBytes + *offset;
}

void MarkCut(TimelineModel& model, std::int64_t recordStart, std::uint32_t timeMs,
             TimelineStream stream) {
    // The cut is the file's end, while the event stands at the start of the incomplete record, at
    // its PreviousTagSize.
    model.cutAt = model.fileSize;
    model.events.push_back({TimelineEventKind::kCut, stream, recordStart, timeMs, timeMs});
}

// Follows the records from DataOffset. Each step moves past one whole record or ends the
// walk, so it ends within the file.
void WalkTags(std::istream& in, const TimelineSettings& settings, TimelineModel& model) {
    EventFinder finder(settings, model.dataOffset, model.events);
    std::int64_t pos = model.dataOffset;
    while (pos < model.fileSize) {
        // The previous read may have hit the end of the input, and seekg fails on a stream still
        // marked as failed.
        in.clear();
        in.seekg(pos);
        const Bytes record = ReadUpTo(in, kFlvRecordHeaderSize);
        if (const std::optional<std::int64_t> next = NextFileRecord(in, record, pos)) {
            finder.NextFile(pos, *next);
            pos = *next;
            continue;
        }
        const std::int64_t remaining = model.fileSize - pos;
        const auto stream = record.size() > kFlvPreviousTagSizeBytes
                                ? StreamOf(record[kFlvPreviousTagSizeBytes])
                                : std::nullopt;
        if (!stream) {
            // The last PreviousTagSize belongs to the tags.
            model.trailingBytes = std::max<std::int64_t>(0, remaining - kFlvPreviousTagSizeBytes);
            return;
        }
        // The type is known but the header is incomplete, so the event gets time 0.
        if (record.size() < kFlvRecordHeaderSize) {
            MarkCut(model, pos, 0, *stream);
            return;
        }
        const std::uint8_t* header = &record[kFlvPreviousTagSizeBytes];
        TimelineTag tag;
        tag.position = pos + kFlvPreviousTagSizeBytes;
        tag.stream = *stream;
        tag.dataSize = BigEndian(header + 1, 3);
        // The fourth byte holds the top eight bits: 00 00 10 with extension 01 is 0x01000010, or
        // 16,777,232 ms.
        tag.timeMs = BigEndian(header + 4, 3) | (std::uint32_t{header[7]} << 24);
        const std::int64_t dataStart = pos + kFlvRecordHeaderSize;
        // A record that ends exactly at the end of the file is whole. The sum is 64-bit, so a
        // large size cannot wrap it.
        if (dataStart + tag.dataSize > model.fileSize) {
            MarkCut(model, pos, tag.timeMs, tag.stream);
            return;
        }
        // Has to follow the header read directly, with the stream at the data. Add comes before
        // push_back because the stored copy needs the offset it fills in.
        const bool media = ReadTagFlags(in, tag);
        finder.Add(tag, media, pos, dataStart + tag.dataSize);
        model.tags.push_back(tag);
        pos = dataStart + tag.dataSize;
    }
}

} // namespace

bool ScanTimeline(std::istream& in, const TimelineSettings& settings, TimelineModel& model,
                  std::string& reason) {
    // A model used before keeps nothing of the earlier scan, even when this one fails.
    model = TimelineModel{};
    in.seekg(0, std::ios::end);
    // tellg gives -1 on failure, which is taken as size 0.
    model.fileSize = std::max<std::int64_t>(0, static_cast<std::int64_t>(in.tellg()));
    in.seekg(0);
    if (!CheckHeader(in, model, reason)) {
        return false;
    }
    WalkTags(in, settings, model);
    return true;
}

const char* TimelineStreamName(TimelineStream stream) {
    switch (stream) {
    case TimelineStream::kAudio:
        return "audio";
    case TimelineStream::kVideo:
        return "video";
    case TimelineStream::kScript:
        return "script";
    }
    return "script";
}

bool IsTimelineRepair(TimelineEventKind kind) {
    // Rests on the order of the enum: repairs stand from kReset on, so a new kind that is no
    // repair has to go before it.
    return kind >= TimelineEventKind::kReset;
}

// The JSON and CSV writers print these names, so changing one changes their output.
const char* TimelineEventName(TimelineEventKind kind) {
    switch (kind) {
    case TimelineEventKind::kSequenceHeaderChange:
        return "sequence-header-change";
    case TimelineEventKind::kReset:
        return "reset";
    case TimelineEventKind::kWrap:
        return "wrap";
    case TimelineEventKind::kNextFile:
        return "next-file";
    case TimelineEventKind::kRepairedForwardJump:
        return "forward-jump-repaired";
    case TimelineEventKind::kForwardJump:
        return "forward-jump";
    case TimelineEventKind::kGap:
        return "gap";
    case TimelineEventKind::kCut:
        return "cut";
    }
    return "gap";
}
