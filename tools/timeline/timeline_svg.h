// The time line as a self-contained SVG picture (no script, no external resource): tag time
// against file position per stream with keyframes and events, the bit rate per second of
// tag time below it, axes with labels and a legend. Decimated by pixel column, so its size
// does not grow with the number of tags.
#pragma once

#include "tools/timeline/timeline_model.h"

#include <string>
#include <string_view>

std::string TimelineSvg(const TimelineModel& model, std::string_view title);
