// The time line of an FLV file as `flvsplit timeline` shows it: every tag in a compact form
// (its stream, place in the file, size, time and the two flags that matter for playback)
// and the events found on the way: sequence-header changes, backward and forward jumps of
// the tag time, gaps of a stream, and where the file is cut. The file is read directly, tag
// by tag, not through the filter: this is an inspection of what the file holds. The repairs
// of the time line are the splitter's own (FlvTimeRepair, the same rules and settings), so
// the picture shows the offset playback adds from each one on.
#pragma once

#include "flv/flv_format.h"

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
    std::int64_t offsetMs = 0;   // the repair's, added to timeMs on the played time line
};

enum class TimelineEventKind : std::uint8_t {
    kSequenceHeaderChange, // a sequence header after the stream's first one
    kForwardJump,          // the time leaps ahead by more than the forward threshold, kept
    kGap,                  // no tag of the stream for more than the gap threshold
    kCut,                  // the file ends inside this record
    // Repairs: from this tag on, every stream's times get a new offset.
    kReset,               // the time goes back by more than the backward threshold
    kWrap,                // the time goes back by about 2^24 ms
    kNextFile,            // the first tag after the header of a file joined with cat
    kRepairedForwardJump, // a forward jump closed up, when asked
};
inline constexpr std::size_t kTimelineEventKindCount = 8;

struct TimelineEvent {
    TimelineEventKind kind = TimelineEventKind::kGap;
    TimelineStream stream = TimelineStream::kScript;
    std::int64_t position = 0;
    std::uint32_t fromMs = 0;  // the stream's previous tag time (the tag time for a cut)
    std::uint32_t toMs = 0;    // this tag's time
    std::int64_t offsetMs = 0; // in effect from this tag on (a repair's new one)
};

// Thresholds in milliseconds of tag time, between two tags of one stream; jumps, gaps and
// pauses are measured on the repaired time line.
struct TimelineSettings {
    std::uint32_t backwardJumpMs = kFlvBackwardJumpRepairMs; // repaired beyond this
    std::uint32_t forwardJumpMs = 10000;                     // marked beyond this
    std::uint32_t gapMs = 1000;
    std::uint32_t forwardRepairMs = 0; // repaired beyond this; 0: forward jumps are kept
};

bool IsTimelineRepair(TimelineEventKind kind);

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
