// onMetaData's duration checked against the file's time line: injectors write it as the last
// tag's file time (yamdi) or worse (flvmeta) on files whose times begin late.
#include "flv/flv_splitter.h"
#include "platform/sdk/reference_time_units.h"
#include "trace/trace.h"

#include <cstdlib>
#include <limits>

namespace {

// As for the keyframe index: a duration is believed within this of the tags' span.
constexpr REFERENCE_TIME kDurationTolerance = 2500 * kReferenceTimePerMs;

} // namespace

void CFLVSplitter::LearnMetadataDuration() {
    // A file whose times begin at 0 keeps what its metadata says, as FFmpeg does.
    if (firstTimestamp == 0 || !file->IsWholeFileAvailable()) {
        return;
    }
    // The tail scan counts on the repairs of the whole file.
    LearnRecordsUntil(std::numeric_limits<REFERENCE_TIME>::max());
    const REFERENCE_TIME stated = duration;
    duration = 0;
    ScanTailForDuration();
    const REFERENCE_TIME span = duration;
    const REFERENCE_TIME origin = REFERENCE_TIME{firstTimestamp} * kReferenceTimePerMs;
    if (span == 0 || std::llabs(stated - span) <= kDurationTolerance) {
        duration = stated;
    } else if (std::llabs(stated - origin - span) <= kDurationTolerance) {
        duration = stated - origin;
        VT_TRACE("metadata duration %.3f s is the last tag's file time; counted from the time "
                 "origin it is %.3f s",
                 TraceSeconds(stated), TraceSeconds(duration.Load()));
    } else {
        VT_TRACE("metadata duration %.3f s does not fit the tags (%.3f s from the time origin); "
                 "taking the tags'",
                 TraceSeconds(stated), TraceSeconds(span));
    }
}
