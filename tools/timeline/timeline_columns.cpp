/*
 * Reduces the tags to one row of columns per stream in a single pass: a tag's file position picks
 * the column, whose time range then widens to take it in.
 */
#include "tools/timeline/timeline_columns.h"

#include <algorithm>

std::size_t ColumnOfPosition(const TimelineModel& model, std::int64_t position,
                             std::size_t columns) {
    // At least 1, so a file without data causes no division by zero. With 1000 data bytes and 100
    // columns, a tag 500 bytes in falls in column 50.
    const double span =
        static_cast<double>(std::max<std::int64_t>(1, model.fileSize - model.dataOffset));
    const double offset =
        static_cast<double>(std::max<std::int64_t>(0, position - model.dataOffset));
    const auto column = static_cast<std::size_t>(offset / span * static_cast<double>(columns));
    // A position at the file's end would give `columns` itself. `columns` must not be 0.
    return std::min(column, columns - 1);
}

TimelineColumns ColumnsByPosition(const TimelineModel& model, std::size_t columns) {
    TimelineColumns result;
    for (auto& stream : result) {
        stream.resize(columns);
    }
    for (const TimelineTag& tag : model.tags) {
        TimelineColumn& column = result[static_cast<std::size_t>(tag.stream)]
                                       [ColumnOfPosition(model, tag.position, columns)];
        if (column.tags == 0) {
            column.minMs = column.maxMs = tag.timeMs;
        }
        ++column.tags;
        column.minMs = std::min(column.minMs, tag.timeMs);
        column.maxMs = std::max(column.maxMs, tag.timeMs);
        if (tag.keyframe && !column.hasKeyframe) {
            column.hasKeyframe = true;
            column.keyframeMs = tag.timeMs;
        }
    }
    return result;
}
