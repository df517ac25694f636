// flvsplit timeline: a picture (or table) of a file's time line, read from the file's tags
// directly, not through the splitter.
#include "tools/cli/exit_status.h"
#include "tools/cli/option_values.h"
#include "tools/cli/wide_text.h"
#include "tools/commands/command_support.h"
#include "tools/commands/commands.h"
#include "tools/extract/output_file.h"
#include "tools/host/flv_file_scan.h"
#include "tools/timeline/timeline_csv.h"
#include "tools/timeline/timeline_json.h"
#include "tools/timeline/timeline_model.h"
#include "tools/timeline/timeline_svg.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

// Reads a media file's tags into a TimelineModel and renders that as SVG, CSV or JSON text.
// RunTimeline settles every option before it opens the input, then ScanTimeline fills the model
// and Render turns it into one string held in memory. Only then is the destination touched, so a
// bad option or a failed scan creates no output file. The settings take effect during the scan;
// the format matters only to Render.
const CommandInfo kTimeline{
    "timeline",
    "usage: flvsplit timeline FILE [-o OUT] [--format svg|csv|json] [--gap S] [--backward S]\n"
    "                         [--forward S] [--repair-forward-jumps[=S]]\n"
    "\n"
    "Reads FILE tag by tag (not through the splitter) and draws its time line: for each\n"
    "stream (audio, video, script) the tag time against the position in the file, the\n"
    "keyframes, the sequence headers after a stream's first one, the repairs the splitter\n"
    "makes to keep time continuous (a reset: the time going back by more than --backward;\n"
    "a 24-bit wrap; the next file of files joined with cat; with --repair-forward-jumps a\n"
    "forward jump closed up), each with the offset playback adds from there on, forward\n"
    "jumps kept and gaps in a stream (measured on the repaired time), the bit rate per\n"
    "second of tag time, and where the file is cut when it ends inside a tag. The tag\n"
    "times drawn are the file's own. The SVG is self-contained; it draws one span of tag\n"
    "time per pixel column and stream (a large file is decimated, keyframes kept one per\n"
    "column) and at most 1000 events. CSV has one row per tag with the header\n"
    "type,position,size,time_ms,keyframe,sequence_header,offset_ms,repair (offset_ms is\n"
    "added to time_ms in playback, repair names the repair that begins at the tag); JSON\n"
    "holds the file's figures, a summary and the bit rate per second for each stream, and\n"
    "the events (kind, stream, position, fromMs, toMs, offsetMs).\n"
    "\n"
    "  -o, --output OUT  write to OUT (default: standard output)\n"
    "  --format F        svg (default), csv or json\n"
    "  --gap S           a stream without a tag for more than S seconds is a gap (1)\n"
    "  --backward S      the tag time going back by more than S seconds is a reset (2)\n"
    "  --forward S       the tag time leaping ahead by more than S seconds is a jump (10)\n"
    "  --repair-forward-jumps[=S]  forward jumps beyond S seconds are repaired, as the\n"
    "                    splitter's setting of that name does (10 when S is left out)\n"
    "  -h, --help        this text\n",
    {{"output", 'o', true},
     {"format", 0, true},
     {"gap", 0, true},
     {"backward", 0, true},
     {"forward", 0, true},
     kRepairForwardJumpsOption},
    1,
};

enum class TimelineFormat { kSvg, kCsv, kJson };

// Matches the exact lower-case names, so "SVG" is refused. On false, format is left as it was.
[[nodiscard]] bool ReadFormat(const ParsedArguments& parsed, TimelineFormat& format) {
    // Without the option the default goes through the same comparison as a typed name.
    const std::string name = parsed.Value("format").value_or("svg");
    if (name == "svg") {
        format = TimelineFormat::kSvg;
    } else if (name == "csv") {
        format = TimelineFormat::kCsv;
    } else if (name == "json") {
        format = TimelineFormat::kJson;
    } else {
        return false;
    }
    return true;
}

// A threshold option in seconds as milliseconds; false for a value that is not one.
[[nodiscard]] bool ReadThreshold(const ParsedArguments& parsed, std::string_view name,
                                 std::uint32_t& ms) {
    // An absent option succeeds without touching ms, so the default in TimelineSettings stays in
    // force.
    const std::optional<std::string> text = parsed.Value(name);
    if (!text) {
        return true;
    }
    const std::optional<REFERENCE_TIME> time = ParseSeconds(*text);
    if (!time) {
        return false;
    }
    constexpr REFERENCE_TIME kUnitsPerMs = 10000;
    // REFERENCE_TIME counts 100 ns units, 10000 to the millisecond: 1.5 seconds is 15000000 units
    // and gives 1500. The division drops any fraction of a millisecond. The cap at 4294967295 ms,
    // about 49.7 days, is applied before the cast, so a huge value becomes the largest threshold
    // instead of wrapping to a small one.
    ms = static_cast<std::uint32_t>(
        std::min<REFERENCE_TIME>(*time / kUnitsPerMs, std::numeric_limits<std::uint32_t>::max()));
    return true;
}

// Stops at the first bad value, with the earlier thresholds already stored; the caller gives up
// then and does not use them.
[[nodiscard]] bool ReadSettings(const ParsedArguments& parsed, TimelineSettings& settings) {
    return ReadThreshold(parsed, "gap", settings.gapMs) &&
           ReadThreshold(parsed, "backward", settings.backwardJumpMs) &&
           ReadThreshold(parsed, "forward", settings.forwardJumpMs);
}

// Brings the three writers to one result type. The CSV writer wants a stream, so its rows are
// gathered in a string stream first.
std::string Render(const TimelineModel& model, TimelineFormat format, const std::string& file) {
    switch (format) {
    case TimelineFormat::kCsv: {
        std::ostringstream out;
        WriteTimelineCsv(model, out);
        return out.str();
    }
    case TimelineFormat::kJson:
        return TimelineJson(model);
    // Leaves the switch for the return below it, so the function ends in a return whichever format
    // is passed.
    case TimelineFormat::kSvg:
        break;
    }
    // Only the last component of the path is handed to the picture, not the directories. It goes
    // through a path object and back, which keeps names outside ASCII in UTF-8.
    return TimelineSvg(model, Utf8Path(PathFromUtf8(file).filename()));
}

// Create and Commit fill in reason themselves, while Write only says yes or no, so its text is
// supplied here. Commit must come last: a return before it leaves the output uncommitted.
[[nodiscard]] bool WriteOutput(const std::string& path, const std::string& text,
                               std::string& reason) {
    OutputFile out;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (!out.Create(PathFromUtf8(path), reason)) {
        return false;
    }
    if (!out.Write(std::span(bytes, text.size()))) {
        reason = "cannot be written";
        return false;
    }
    return out.Commit(reason);
}

} // namespace

int RunTimeline(std::span<const std::string> args) {
    ParsedArguments parsed;
    int status = kExitOk;
    if (!ParseCommand(kTimeline, args, parsed, status)) {
        return status;
    }
    TimelineFormat format = TimelineFormat::kSvg;
    if (!ReadFormat(parsed, format)) {
        return UsageError(kTimeline.name, "--format must be svg, csv or json");
    }
    TimelineSettings settings;
    if (!ReadSettings(parsed, settings)) {
        return UsageError(kTimeline.name, "--gap, --backward and --forward take seconds");
    }
    std::int32_t forwardRepairMs = 0;
    // This helper has already set status when it fails, so no second message is given here, unlike
    // for the two checks above.
    if (!ReadForwardJumpRepairMs(kTimeline, parsed, forwardRepairMs, status)) {
        return status;
    }
    settings.forwardRepairMs = static_cast<std::uint32_t>(forwardRepairMs);
    const std::string file = parsed.Operands()[0];
    std::string reason;
    // Asked before the file is opened, so a path of a refused kind is never read.
    if (!CheckInputFileKind(PathFromUtf8(file), reason)) {
        return FailWith(file, reason);
    }
    // Binary mode matters on Windows, where text mode would translate line ends and shift the tag
    // positions.
    std::ifstream in(PathFromUtf8(file), std::ios::binary);
    if (!in) {
        return FailWith(file, "cannot be read");
    }
    TimelineModel model;
    if (!ScanTimeline(in, settings, model, reason)) {
        return FailWith(file, reason);
    }
    const std::string text = Render(model, format, file);
    if (const std::optional<std::string> output = parsed.Value("output")) {
        if (!WriteOutput(*output, text, reason)) {
            // Names the output path, not the input, since that is where the failure lies.
            return FailWith(*output, reason);
        }
        return kExitOk;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Standard output is buffered, so a full disk or closed pipe may show only at the flush; its
    // result decides the exit status.
    return std::fflush(stdout) == 0 ? kExitOk : FailWith("standard output", "cannot be written");
}
