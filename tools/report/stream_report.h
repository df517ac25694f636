// A stream's media type as `info` shows it: aligned "name  value" lines, or JSON members.
#pragma once

#include "tools/cli/json_writer.h"
#include "tools/report/media_type_description.h"

#include <string>
#include <utility>
#include <vector>

using ReportLines = std::vector<std::pair<std::string, std::string>>;

// The codec line: "H.264 (AVC1)".
std::string CodecText(const MediaTypeDescription& d);
ReportLines StreamLines(const MediaTypeDescription& d);
// The members of the stream's JSON object (the object itself is the caller's).
void WriteStreamJson(JsonWriter& json, const MediaTypeDescription& d);
// "  name<padding>value" lines.
std::string FormatLines(const ReportLines& lines);
