#include "tools/timeline/timeline_csv.h"

void WriteTimelineCsv(const TimelineModel& model, std::ostream& out) {
    out << "type,position,size,time_ms,keyframe,sequence_header\n";
    for (const TimelineTag& tag : model.tags) {
        out << TimelineStreamName(tag.stream) << ',' << tag.position << ',' << tag.dataSize << ','
            << tag.timeMs << ',' << (tag.keyframe ? 1 : 0) << ',' << (tag.sequenceHeader ? 1 : 0)
            << '\n';
    }
}
