/*
 * Writes a header line and a row per tag, joining each tag to the repair event at the same file
 * position.
 */
#include "tools/timeline/timeline_csv.h"

#include <map>

void WriteTimelineCsv(const TimelineModel& model, std::ostream& out) {
    // The repair each tag begins, by tag position (at most one per tag).
    std::map<std::int64_t, TimelineEventKind> repairs;
    for (const TimelineEvent& event : model.events) {
        if (IsTimelineRepair(event.kind)) {
            repairs.emplace(event.position, event.kind);
        }
    }
    out << "type,position,size,time_ms,keyframe,sequence_header,offset_ms,repair\n";
    for (const TimelineTag& tag : model.tags) {
        // An event copies its tag's position, so an exact match finds it; a tag that begins no
        // repair leaves the last field empty.
        const auto repair = repairs.find(tag.position);
        out << TimelineStreamName(tag.stream) << ',' << tag.position << ',' << tag.dataSize << ','
            << tag.timeMs << ',' << (tag.keyframe ? 1 : 0) << ',' << (tag.sequenceHeader ? 1 : 0)
            << ',' << tag.offsetMs << ','
            << (repair == repairs.end() ? "" : TimelineEventName(repair->second)) << '\n';
    }
}
