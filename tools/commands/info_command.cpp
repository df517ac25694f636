// flvsplit info: the streams the splitter offers, decoded for a person, and what the file
// says about itself.
#include "platform/sdk/reference_time_units.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/wide_text.h"
#include "tools/commands/command_support.h"
#include "tools/commands/commands.h"
#include "tools/host/com_session.h"
#include "tools/host/splitter_graph.h"
#include "tools/report/amf_text.h"
#include "tools/report/color_info_report.h"
#include "tools/report/pin_track.h"
#include "tools/report/stream_report.h"

#include <cstdio>

namespace {

// Of these options RunInfo itself reads only --json; the others are handled by the helpers that
// all the commands share.
const CommandInfo kInfo{
    "info",
    "usage: flvsplit info FILE [--json] [--repair-forward-jumps[=S]] [--module PATH]\n"
    "                     [--trace]\n"
    "\n"
    "Shows the output pins the splitter offers for FILE with their media types decoded\n"
    "(codec, picture size and aspect, frame duration, sample rate, channels, bits, decoder\n"
    "configuration in hexadecimal), the duration the splitter reports, the values of the\n"
    "file's onMetaData script data and the size of its keyframe index. Each pin's kind and\n"
    "track id, and for enhanced video the colorInfo at its first frames: colour code\n"
    "points, mastering display and light levels. For a file cut\n"
    "short, where it ends (\"cutShortAt\" in JSON) and where the tag it ends inside begins\n"
    "(\"incompleteTagAt\"); both null for a whole file.\n"
    "\n"
    "  --json         one JSON object instead of text\n"
    "  --repair-forward-jumps[=S]  close up forward jumps of the tag time beyond S\n"
    "                   seconds (10 when S is left out; kept by default: a pause is one too)\n"
    "  --module PATH  the splitter module (default: $VT_FLV_MODULE, else VTFLVSplitter.ax\n"
    "                 beside flvsplit)\n"
    "  --trace        the splitter's trace on stderr: why it refused a stream, how it\n"
    "                 found its way\n"
    "  -h, --help     this text\n",
    {{"json", 0, false}, kRepairForwardJumpsOption, kModuleOption, kTraceOption},
    1,
};

// What is printed for one pin. color points into the scan's videoColor map and is not owned, so
// the scan has to stay alive and unchanged until the report is printed.
struct StreamEntry {
    std::string pin;
    MediaTypeDescription description;
    PinTrack track;
    const ColorInfo* color = nullptr; // enhanced video with a colorInfo
};

// Gathered by RunInfo and then handed to one of the two printers. Both dereference scan without a
// test, so it has to be set before either is called.
struct InfoReport {
    std::string file;
    const FlvFileScan* scan = nullptr;
    REFERENCE_TIME duration = 0;
    std::vector<StreamEntry> streams;
};

// Looks the track id up in the colours found by the scan. Null for a pin that is not video, for a
// track without an id and for a track with no colour entry.
const ColorInfo* ColorOf(const FlvFileScan& scan, const PinTrack& track) {
    if (track.kind != "video" || !track.trackId) {
        return nullptr;
    }
    const auto color = scan.videoColor.find(*track.trackId);
    return color == scan.videoColor.end() ? nullptr : &color->second;
}

// Puts the lines in a fixed order: kind, track id if there is one, the decoded media type, then
// the colour lines if there are any.
ReportLines PinLines(const StreamEntry& s) {
    ReportLines lines = {{"kind", s.track.kind}};
    if (s.track.trackId) {
        lines.emplace_back("track id", std::to_string(*s.track.trackId));
    }
    for (auto& line : StreamLines(s.description)) {
        lines.push_back(std::move(line));
    }
    if (s.color) {
        for (auto& line : ColorInfoLines(*s.color)) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

void PrintText(const InfoReport& report) {
    char seconds[64];
    // The duration counts units of 100 ns: 15000000 is shown as "1.500000 s (15000000)".
    std::snprintf(seconds, sizeof seconds, "%.6f s (%lld)", ReferenceTimeToSeconds(report.duration),
                  static_cast<long long>(report.duration));
    const FlvFileScan& scan = *report.scan;
    ReportLines file = {{"size", std::to_string(scan.fileSize) + " bytes"}};
    // A file of 5000 bytes whose last tag begins at 4800 gives "at byte 5000, inside the tag at
    // byte 4800".
    if (scan.incompleteTagAt) {
        file.emplace_back("cut short", "at byte " + std::to_string(scan.fileSize) +
                                           ", inside the tag at byte " +
                                           std::to_string(*scan.incompleteTagAt));
    }
    file.emplace_back("duration", seconds);
    file.emplace_back("keyframe index", std::to_string(scan.keyframeIndexEntries) + " entries");
    // File name, pin names and metadata keys go through PrintableText before they are shown;
    // PrintJson hands the names to the JSON writer as they are.
    std::string text = "File " + PrintableText(report.file) + "\n" + FormatLines(file);
    for (const StreamEntry& stream : report.streams) {
        text += "\nPin " + PrintableText(stream.pin) + "\n" + FormatLines(PinLines(stream));
    }
    text += "\nMetadata\n";
    const AmfValue* metadata = scan.metadata.get();
    if (!metadata) {
        text += "  (no onMetaData)\n";
    }
    ReportLines values;
    // One line for each property at the top level; AmfValueText turns a whole value into the text
    // of its line.
    for (const AmfNode* key = AmfFirstNode(metadata); key; key = AmfNextProperty(key)) {
        values.emplace_back(PrintableText(AmfKeyText(key)), AmfValueText(AmfPropertyValue(key)));
    }
    text += FormatLines(values);
    std::fputs(text.c_str(), stdout);
}

// Builds the whole object in memory and writes it in one go at the end. Values that are missing
// are written as null instead of leaving out the key, so a script finds the same keys for a whole
// file and for one cut short.
void PrintJson(const InfoReport& report) {
    JsonWriter json;
    json.BeginObject();
    json.Key("file").String(report.file);
    const FlvFileScan& scan = *report.scan;
    json.Key("size").Integer(scan.fileSize);
    // Both null for a whole file.
    json.Key("cutShortAt");
    scan.incompleteTagAt ? json.Integer(scan.fileSize) : json.Null();
    json.Key("incompleteTagAt");
    scan.incompleteTagAt ? json.Integer(*scan.incompleteTagAt) : json.Null();
    json.Key("duration").Integer(report.duration);
    json.Key("durationSeconds").Number(ReferenceTimeToSeconds(report.duration));
    json.Key("keyframeIndexEntries").Integer(scan.keyframeIndexEntries);
    json.Key("streams").BeginArray();
    for (const StreamEntry& stream : report.streams) {
        json.BeginObject().Key("pin").String(stream.pin);
        json.Key("kind").String(stream.track.kind);
        json.Key("trackId");
        // The key has been written already, so one of the two branches has to supply its value.
        stream.track.trackId ? json.Integer(*stream.track.trackId) : json.Null();
        WriteStreamJson(json, stream.description);
        // Called for every pin, with a null pointer when the pin has no colour.
        WriteColorInfoJson(json, stream.color);
        json.EndObject();
    }
    json.EndArray();
    json.Key("metadata");
    WriteAmfJson(json, scan.metadata.get());
    json.EndObject();
    std::fputs((json.Text() + "\n").c_str(), stdout);
}

} // namespace

// Opens the graph but plays nothing: the output types, the duration and the scan supply the whole
// report. No sinks are connected and no seek is made.
int RunInfo(std::span<const std::string> args) {
    ParsedArguments parsed;
    int status = kExitOk;
    if (!ParseCommand(kInfo, args, parsed, status)) {
        return status;
    }
    SplitterSettings settings;
    if (!ReadForwardJumpRepairMs(kInfo, parsed, settings.forwardJumpRepairMs, status)) {
        return status;
    }
    InfoReport report;
    report.file = parsed.Operands()[0];
    FlvFileScan scan;
    // Asks for kDescription where extract and packets ask for kChecks, because the report prints
    // the metadata, the keyframe index and the colours of the scan.
    if (!ScanInput(report.file, FlvScanDetail::kDescription, scan, status)) {
        return status;
    }
    report.scan = &scan;

    // The COM session is declared before the module and the graph, so it is destroyed after both.
    ComSession com;
    SplitterModule module;
    if (!LoadModule(parsed, module, status)) {
        return status;
    }
    SplitterGraph graph;
    std::string reason;
    if (!graph.Open(module, PathFromUtf8(report.file), settings, reason)) {
        return FailWith(report.file, reason);
    }
    // Comes after Open, so a file the splitter refuses gives its error without this warning.
    WarnIfCutShort(report.file, scan);
    report.duration = graph.Duration();
    for (const OutputStream& stream : graph.Outputs()) {
        // The track starts out empty and is filled in next, because PinTrackOf reads the name and
        // major type stored in this entry. ColorOf in turn needs the track.
        StreamEntry entry{stream.name, DescribeMediaType(stream.type), {}, nullptr};
        entry.track = PinTrackOf(entry.pin, entry.description.majorType);
        entry.color = ColorOf(scan, entry.track);
        report.streams.push_back(std::move(entry));
    }

    parsed.Has("json") ? PrintJson(report) : PrintText(report);
    return kExitOk;
}
