// The time line of an FLV file as `flvsplit timeline` shows it: every tag in a compact form
// (its stream, place in the file, size, time and the two flags that matter for playback)
// and the events found on the way: sequence-header changes, backward and forward jumps of
// the tag time, gaps of a stream, and where the file is cut. The file is read directly, tag
// by tag, not through the filter: this is an inspection of what the file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

enum class TimelineStream : std::uint8_t { kAudio, kVideo, kScript };
inline constexpr std::size_t kTimelineStreamCount = 3;

struct TimelineTag {
    std::int64_t position = 0; // of the tag header, after its PreviousTagSize
    std::uint32_t dataSize = 0;
    std::uint32_t timeMs = 0; // the tag time, extension byte applied
    TimelineStream stream = TimelineStream::kScript;
    bool keyframe = false;
    bool sequenceHeader = false; // AVC / HEVC / AAC packet type 0
};

enum class TimelineEventKind : std::uint8_t {
    kSequenceHeaderChange, // a sequence header after the stream's first one
    kBackwardJump,         // the time goes back by more than the backward threshold
    kForwardJump,          // the time leaps ahead by more than the forward threshold
    kGap,                  // no tag of the stream for more than the gap threshold
    kCut,                  // the file ends inside this record
};

struct TimelineEvent {
    TimelineEventKind kind = TimelineEventKind::kGap;
    TimelineStream stream = TimelineStream::kScript;
    std::int64_t position = 0;
    std::uint32_t fromMs = 0; // the stream's previous tag time (the tag time for a cut)
    std::uint32_t toMs = 0;   // this tag's time
};

// Thresholds in milliseconds of tag time, between two tags of one stream.
struct TimelineSettings {
    std::uint32_t backwardJumpMs = 2000;
    std::uint32_t forwardJumpMs = 10000;
    std::uint32_t gapMs = 1000;
};

struct TimelineModel {
    std::int64_t fileSize = 0;
    std::int64_t dataOffset = 0;
    std::vector<TimelineTag> tags;
    std::vector<TimelineEvent> events;
    // Where the file ends inside a record, when it does.
    std::optional<std::int64_t> cutAt;
    // Bytes after the last record that do not begin one.
    std::int64_t trailingBytes = 0;
};

// False, with the reason, for input that is empty, not FLV, or ends inside the FLV header.
// A file cut inside a later record keeps the whole tags before the cut.
[[nodiscard]] bool ScanTimeline(std::istream& in, const TimelineSettings& settings,
                                TimelineModel& model, std::string& reason);

const char* TimelineStreamName(TimelineStream stream);
const char* TimelineEventName(TimelineEventKind kind);
