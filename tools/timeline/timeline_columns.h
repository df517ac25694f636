// The decimation behind the picture: the tags of each stream reduced to one span of tag
// time per pixel column of file position, with one keyframe kept per column. However many
// tags a file has, the picture holds at most `columns` spans and keyframes per stream.
#pragma once

#include "tools/timeline/timeline_model.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct TimelineColumn {
    std::uint64_t tags = 0;
    std::uint32_t minMs = 0;
    std::uint32_t maxMs = 0;
    bool hasKeyframe = false;
    std::uint32_t keyframeMs = 0; // the column's first keyframe
};

using TimelineColumns = std::array<std::vector<TimelineColumn>, kTimelineStreamCount>;

// The column of a file position, 0 to columns - 1, over the span from DataOffset to the end.
std::size_t ColumnOfPosition(const TimelineModel& model, std::int64_t position,
                             std::size_t columns);
TimelineColumns ColumnsByPosition(const TimelineModel& model, std::size_t columns);
