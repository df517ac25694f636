/*
 * Reduces a model's tags to figures per stream in one pass, collecting bits by second in ordered
 * maps that are then copied out as ascending lists.
 */
#include "tools/timeline/timeline_summary.h"

#include <algorithm>
#include <map>

namespace {

constexpr std::uint32_t kMsPerSecond = 1000;
constexpr std::uint64_t kBitsPerByte = 8;

void Count(const TimelineTag& tag, TimelineStreamSummary& summary) {
    if (summary.tags == 0) {
        // The first tag seeds the range, since a minimum starting from zero would stay zero.
        // firstMs is not touched again, so it can exceed minMs when times run backwards.
        summary.firstMs = summary.minMs = summary.maxMs = tag.timeMs;
    }
    ++summary.tags;
    summary.bytes += tag.dataSize;
    summary.keyframes += tag.keyframe ? 1 : 0;
    summary.sequenceHeaders += tag.sequenceHeader ? 1 : 0;
    summary.minMs = std::min(summary.minMs, tag.timeMs);
    summary.maxMs = std::max(summary.maxMs, tag.timeMs);
}

} // namespace

TimelineSummary SummarizeTimeline(const TimelineModel& model) {
    TimelineSummary summary{};
    // At most one entry per tag, so the map stays in proportion to the file.
    std::array<std::map<std::uint32_t, std::uint64_t>, kTimelineStreamCount> seconds;
    for (const TimelineTag& tag : model.tags) {
        const auto stream = static_cast<std::size_t>(tag.stream);
        Count(tag, summary[stream]);
        // A 100-byte tag at 2500 ms adds 800 bits to second 2.
        seconds[stream][tag.timeMs / kMsPerSecond] += std::uint64_t{tag.dataSize} * kBitsPerByte;
    }
    for (std::size_t stream = 0; stream < kTimelineStreamCount; ++stream) {
        for (const auto& [second, bits] : seconds[stream]) {
            summary[stream].bitrate.push_back({second, bits});
        }
    }
    return summary;
}
