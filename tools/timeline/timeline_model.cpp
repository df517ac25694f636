#include "tools/timeline/timeline_model.h"

#include "flv/flv_format.h"

#include <algorithm>
#include <array>

namespace {

using Bytes = std::vector<std::uint8_t>;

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

bool HasPacketType(std::uint8_t codecId) {
    return codecId == kFlvCodecAvc || codecId == kFlvCodecHevc12 || codecId == kFlvCodecHevc13;
}

// The flags from the first two data bytes (fewer for a short tag).
void ReadFlags(const Bytes& head, TimelineTag& tag) {
    if (head.empty()) {
        return;
    }
    const bool typed = head.size() > kFlvMediaSubHeaderSize && head[1] == kFlvAvcSequenceHeader;
    if (tag.stream == TimelineStream::kVideo) {
        tag.keyframe = (head[0] >> 4) == kFlvFrameKey;
        tag.sequenceHeader = typed && HasPacketType(head[0] & 0x0F);
    } else if (tag.stream == TimelineStream::kAudio) {
        tag.sequenceHeader = typed && (head[0] >> 4) == kFlvSoundAac;
    }
}

bool CheckHeader(std::istream& in, TimelineModel& model, std::string& reason) {
    const Bytes header = ReadUpTo(in, kFlvHeaderSize);
    if (header.empty()) {
        reason = "an empty file, not FLV";
        return false;
    }
    const std::array<std::uint8_t, 4> signature{'F', 'L', 'V', kFlvVersion};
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
    if (model.dataOffset < kFlvHeaderSize || model.dataOffset > model.fileSize) {
        reason = "the FLV header's data offset is outside the file";
        return false;
    }
    return true;
}

// Compares each tag with the previous one of its stream.
class EventFinder {
public:
    EventFinder(const TimelineSettings& settings, std::vector<TimelineEvent>& events)
        : settings(settings), events(events) {}

    void Add(const TimelineTag& tag) {
        auto& state = streams[static_cast<std::size_t>(tag.stream)];
        if (tag.sequenceHeader) {
            if (state.sawSequenceHeader) {
                Emit(TimelineEventKind::kSequenceHeaderChange, tag, state.lastMs);
            }
            state.sawSequenceHeader = true;
        }
        if (state.sawTag && tag.stream != TimelineStream::kScript) {
            CompareTimes(tag, state.lastMs);
        }
        state.sawTag = true;
        state.lastMs = tag.timeMs;
    }

private:
    struct StreamState {
        bool sawTag = false;
        bool sawSequenceHeader = false;
        std::uint32_t lastMs = 0;
    };

    void CompareTimes(const TimelineTag& tag, std::uint32_t lastMs) {
        if (tag.timeMs < lastMs && lastMs - tag.timeMs > settings.backwardJumpMs) {
            Emit(TimelineEventKind::kBackwardJump, tag, lastMs);
        } else if (tag.timeMs > lastMs && tag.timeMs - lastMs > settings.forwardJumpMs) {
            Emit(TimelineEventKind::kForwardJump, tag, lastMs);
        } else if (tag.timeMs > lastMs && tag.timeMs - lastMs > settings.gapMs) {
            Emit(TimelineEventKind::kGap, tag, lastMs);
        }
    }

    void Emit(TimelineEventKind kind, const TimelineTag& tag, std::uint32_t fromMs) {
        events.push_back({kind, tag.stream, tag.position, fromMs, tag.timeMs});
    }

    const TimelineSettings& settings;
    std::vector<TimelineEvent>& events;
    std::array<StreamState, kTimelineStreamCount> streams{};
};

void MarkCut(TimelineModel& model, std::int64_t recordStart, std::uint32_t timeMs,
             TimelineStream stream) {
    model.cutAt = model.fileSize;
    model.events.push_back({TimelineEventKind::kCut, stream, recordStart, timeMs, timeMs});
}

// Follows the records from DataOffset. Each step moves past one whole record or ends the
// walk, so it ends within the file.
void WalkTags(std::istream& in, const TimelineSettings& settings, TimelineModel& model) {
    EventFinder finder(settings, model.events);
    std::int64_t pos = model.dataOffset;
    while (pos < model.fileSize) {
        in.clear();
        in.seekg(pos);
        const Bytes record = ReadUpTo(in, kFlvRecordHeaderSize);
        const std::int64_t remaining = model.fileSize - pos;
        const auto stream = record.size() > kFlvPreviousTagSizeBytes
                                ? StreamOf(record[kFlvPreviousTagSizeBytes])
                                : std::nullopt;
        if (!stream) {
            // The last PreviousTagSize belongs to the tags.
            model.trailingBytes = std::max<std::int64_t>(0, remaining - kFlvPreviousTagSizeBytes);
            return;
        }
        if (record.size() < kFlvRecordHeaderSize) {
            MarkCut(model, pos, 0, *stream);
            return;
        }
        const std::uint8_t* header = &record[kFlvPreviousTagSizeBytes];
        TimelineTag tag;
        tag.position = pos + kFlvPreviousTagSizeBytes;
        tag.stream = *stream;
        tag.dataSize = BigEndian(header + 1, 3);
        tag.timeMs = BigEndian(header + 4, 3) | (std::uint32_t{header[7]} << 24);
        const std::int64_t dataStart = pos + kFlvRecordHeaderSize;
        if (dataStart + tag.dataSize > model.fileSize) {
            MarkCut(model, pos, tag.timeMs, tag.stream);
            return;
        }
        ReadFlags(ReadUpTo(in, std::min<std::uint32_t>(tag.dataSize, 2)), tag);
        finder.Add(tag);
        model.tags.push_back(tag);
        pos = dataStart + tag.dataSize;
    }
}

} // namespace

bool ScanTimeline(std::istream& in, const TimelineSettings& settings, TimelineModel& model,
                  std::string& reason) {
    model = TimelineModel{};
    in.seekg(0, std::ios::end);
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

const char* TimelineEventName(TimelineEventKind kind) {
    switch (kind) {
    case TimelineEventKind::kSequenceHeaderChange:
        return "sequence-header-change";
    case TimelineEventKind::kBackwardJump:
        return "backward-jump";
    case TimelineEventKind::kForwardJump:
        return "forward-jump";
    case TimelineEventKind::kGap:
        return "gap";
    case TimelineEventKind::kCut:
        return "cut";
    }
    return "gap";
}
