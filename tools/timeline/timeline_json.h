// The time line as one JSON object: the file's figures, a summary per stream with its bit
// rate per second, and the events.
#pragma once

#include "tools/timeline/timeline_model.h"

#include <string>

std::string TimelineJson(const TimelineModel& model);
