// The colorInfo of an enhanced video track as `info` shows it: the colour code points
// (ITU-T H.273), the mastering display (SMPTE ST 2086) and the content light levels, as the
// file gives them.
#pragma once

#include "flv/color_info.h"
#include "tools/cli/json_writer.h"
#include "tools/report/stream_report.h"

// "colour info", "mastering display" and "light level" lines, each when the file gives any
// of its values.
ReportLines ColorInfoLines(const ColorInfo& color);
// The "colorInfo" member: an object of the values given, under the file's names; null
// without a colorInfo.
void WriteColorInfoJson(JsonWriter& json, const ColorInfo* color);
