// Figures of a time line model per stream: counts, bytes, the span of tag time, and the
// bit rate of each second of tag time.
#pragma once

#include "tools/timeline/timeline_model.h"

#include <array>
#include <cstdint>
#include <vector>

struct TimelineSecond {
    std::uint32_t second = 0; // tag time in whole seconds
    std::uint64_t bits = 0;   // of tag data whose time falls in it
};

struct TimelineStreamSummary {
    std::uint64_t tags = 0;
    std::uint64_t bytes = 0;
    std::uint64_t keyframes = 0;
    std::uint64_t sequenceHeaders = 0;
    std::uint32_t firstMs = 0;
    std::uint32_t minMs = 0;
    std::uint32_t maxMs = 0;
    // Seconds that hold data, in order; tags from before and after a reset share a second.
    std::vector<TimelineSecond> bitrate;
};

using TimelineSummary = std::array<TimelineStreamSummary, kTimelineStreamCount>;

TimelineSummary SummarizeTimeline(const TimelineModel& model);
