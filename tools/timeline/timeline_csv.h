// The time line as CSV: one row per tag, in file order.
#pragma once

#include "tools/timeline/timeline_model.h"

#include <ostream>

// Header: type,position,size,time_ms,keyframe,sequence_header (flags as 1 or 0).
void WriteTimelineCsv(const TimelineModel& model, std::ostream& out);
