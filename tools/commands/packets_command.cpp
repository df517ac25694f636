// flvsplit packets: every sample as it leaves the splitter's output pins, in arrival order.
#include "tools/cli/exit_status.h"
#include "tools/cli/wide_text.h"
#include "tools/commands/command_support.h"
#include "tools/commands/commands.h"
#include "tools/host/com_session.h"
#include "tools/host/playback.h"
#include "tools/host/playback_range.h"
#include "tools/host/splitter_graph.h"
#include "tools/report/packet_log.h"

#include <cstdio>

namespace {

// RunPackets and ReadFormat look the options up by these names as plain strings, so renaming one
// here means changing the lookup as well. The column order in the help text is what scripts
// reading the CSV depend on.
const CommandInfo kPackets{
    "packets",
    "usage: flvsplit packets FILE [--format text|csv|json] [--hash] [--start S] [--stop S]\n"
    "                        [--rate R] [--avc-annexb] [--hevc-annexb] [--keyframe-seek]\n"
    "                        [--thumbnail] [--repair-forward-jumps[=S]] [--module PATH]\n"
    "                        [--trace]\n"
    "\n"
    "Plays FILE through the splitter into null sinks and lists every sample as the sinks\n"
    "receive it, in arrival order across the pins: pin, start and stop time (100-ns units,\n"
    "relative to the segment start and divided by the rate; empty when the sample has no\n"
    "time), in text and JSON the duration (video: the frame duration of its type; audio:\n"
    "to the pin's next sample, for its last the frame length of the codec), size in bytes,\n"
    "sync point, discontinuity, preroll, and with --hash the MD5 of the payload. CSV has\n"
    "the header pin,start,stop,size,sync,discontinuity,preroll,md5 with flags as 1 or 0\n"
    "(md5 empty without --hash); JSON is an array of objects; text marks\n"
    "the flags as S (sync point), D (discontinuity), P (preroll).\n"
    "\n"
    "  --format F       text (default), csv or json\n"
    "  --hash           the MD5 of each payload\n"
    "  --start S        seek to S seconds (decimal) before playing\n"
    "  --stop S         stop at S seconds\n"
    "  --rate R         playback rate R (above 0): the sample times are divided by it\n"
    "  --avc-annexb     H.264 in start-code form (set before the input connects)\n"
    "  --hevc-annexb    HEVC in start-code form (set before the input connects)\n"
    "  --keyframe-seek  the seek starts at a video keyframe near the target\n"
    "  --thumbnail      thumbnail mode: video only, from the first keyframe on\n"
    "  --repair-forward-jumps[=S]  close up forward jumps of the tag time beyond S\n"
    "                   seconds (10 when S is left out; kept by default: a pause is one too)\n"
    "  --module PATH    the splitter module (default: $VT_FLV_MODULE, else\n"
    "                   VTFLVSplitter.ax beside flvsplit)\n"
    "  --trace          the splitter's trace on stderr: why it refused a stream, skipped a\n"
    "                   tag or sought where it did\n"
    "  -h, --help       this text\n",
    {{"format", 0, true},
     {"hash", 0, false},
     kStartOption,
     kStopOption,
     kRateOption,
     {"avc-annexb", 0, false},
     {"hevc-annexb", 0, false},
     {"keyframe-seek", 0, false},
     {"thumbnail", 0, false},
     kRepairForwardJumpsOption,
     kModuleOption,
     kTraceOption},
    1,
};

// Without --format the result is text. The match is exact, so "CSV" is refused, and format keeps
// its old value when false is returned.
[[nodiscard]] bool ReadFormat(const ParsedArguments& parsed, PacketFormat& format) {
    const std::string name = parsed.Value("format").value_or("text");
    if (name == "text") {
        format = PacketFormat::kText;
    } else if (name == "csv") {
        format = PacketFormat::kCsv;
    } else if (name == "json") {
        format = PacketFormat::kJson;
    } else {
        return false;
    }
    return true;
}

} // namespace

// Checks all options before it touches the input file, then builds the graph, connects a logging
// sink to each pin, seeks and plays. Rows are printed while playback runs, so unlike extract a
// late failure leaves the rows already printed in place.
int RunPackets(std::span<const std::string> args) {
    ParsedArguments parsed;
    int status = kExitOk;
    if (!ParseCommand(kPackets, args, parsed, status)) {
        return status;
    }
    PacketFormat format = PacketFormat::kText;
    if (!ReadFormat(parsed, format)) {
        return UsageError(kPackets.name, "--format must be text, csv or json");
    }
    PlaybackRange range;
    std::string error;
    if (!ReadPlaybackRange(parsed, range, error)) {
        return UsageError(kPackets.name, error);
    }
    // These go in through Open because the start-code forms have to be chosen before the input
    // connects. Options not given stay false.
    SplitterSettings settings{.avcAnnexB = parsed.Has("avc-annexb"),
                              .hevcAnnexB = parsed.Has("hevc-annexb"),
                              .thumbnail = parsed.Has("thumbnail")};
    if (!ReadForwardJumpRepairMs(kPackets, parsed, settings.forwardJumpRepairMs, status)) {
        return status;
    }
    const std::string file = parsed.Operands()[0];
    FlvFileScan scan;
    if (!ScanInput(file, FlvScanDetail::kChecks, scan, status)) {
        return status;
    }

    // First of the objects tied to COM, so that it is destroyed after the module and the graph.
    ComSession com;
    SplitterModule module;
    if (!LoadModule(parsed, module, status)) {
        return status;
    }
    // The printer and the log have to agree on whether there is a hash, so both get this one
    // value.
    const bool withHash = parsed.Has("hash");
    const auto printer = MakePacketPrinter(format, withHash, stdout);
    // The sinks' callbacks use these: they are declared before the graph, which stops
    // playback when it goes.
    PlaybackProgress progress;
    PacketLog log(*printer, withHash, progress);
    SplitterGraph graph;
    if (!graph.Open(module, PathFromUtf8(file), settings, error)) {
        return FailWith(file, error);
    }
    // Set before playback so that progress has a length to measure against; it takes the chosen
    // range into account as well as the duration of the file.
    progress.SetSpan(PlaybackSpan(range, graph.Duration()));
    // Each pin gets its own callback into the one shared log, which keeps the rows in arrival
    // order across pins. The decoded type goes along because the duration of a row depends on it:
    // the frame duration for video, the codec's frame length for the last audio sample.
    const auto sinkFor = [&log](std::size_t, const OutputStream& s) {
        return log.CallbackFor(s.name, DescribeMediaType(s.type));
    };
    // The seek is tried only once the sinks are connected, and error holds the reason of whichever
    // step failed.
    if (!graph.ConnectNullSinks(sinkFor, error) ||
        !graph.Seek(range, parsed.Has("keyframe-seek"), error)) {
        return FailWith(file, error);
    }
    WarnIfCutShort(file, scan);

    // Begins the list only after connecting and seeking have succeeded, so a failure there does
    // not leave a JSON array open.
    printer->Begin();
    // Rows that go to the terminal show the progress themselves.
    const HRESULT hr =
        PlayToEnd(graph.Graph(), progress, StderrIsTerminal() && !StdoutIsTerminal());
    // Finish and End run even when playback failed, so the list is closed properly around the
    // samples that did arrive. Finish comes first: an audio duration reaches to the pin's next
    // sample, which the last one does not get, and what the log still has to print belongs before
    // the end of the list.
    log.Finish();
    printer->End();
    // Pushes the rows out before a message about failed playback can follow.
    std::fflush(stdout);
    if (FAILED(hr)) {
        return FailWith(file, WithError("playback ended early", hr));
    }
    return kExitOk;
}
