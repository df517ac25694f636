// flvsplit extract: each stream to a file that standard tools play.
#include "tools/cli/exit_status.h"
#include "tools/cli/wide_text.h"
#include "tools/commands/command_support.h"
#include "tools/commands/commands.h"
#include "tools/extract/elementary_stream_writer.h"
#include "tools/extract/output_names.h"
#include "tools/host/com_session.h"
#include "tools/host/playback.h"
#include "tools/host/playback_range.h"
#include "tools/host/splitter_graph.h"

#include "splitter/private_interfaces.h"

#include <cstdio>
#include <memory>

namespace {

// ParseCommand accepts what the option list holds and only prints the help text, so a new option
// has to be entered in both. The closing 1 is the operand count, the FILE.
const CommandInfo kExtract{
    "extract",
    "usage: flvsplit extract FILE [-o DIR] [--start S] [--stop S] [--repair-forward-jumps[=S]]\n"
    "                        [--module PATH] [--trace]\n"
    "\n"
    "Writes each stream of FILE that the splitter offers to DIR/NAME.PIN.EXT (NAME is FILE's\n"
    "name without its extension, PIN the pin's name in lower case, other characters than\n"
    "letters and digits made '-': video, audio, audio-2 for a second audio track):\n"
    "  H.264, HEVC,  Annex B elementary streams (.h264, .hevc, .vvc) with their parameter\n"
    "  VVC           sets\n"
    "  AV1, VP9, VP8 IVF (.ivf), the frames at their times\n"
    "  AAC           ADTS (.aac), headers built from the AudioSpecificConfig\n"
    "  Opus          Ogg Opus (.opus)\n"
    "  FLAC          a FLAC file (.flac) with its STREAMINFO\n"
    "  MP3, AC-3,    the frames as they are (.mp3, .ac3, .eac3); other MPEG audio likewise\n"
    "  E-AC-3        (.mp2)\n"
    "  PCM, G.711    WAVE (.wav); 16-bit samples in the file's byte order, which WAVE\n"
    "                takes as little-endian\n"
    "  Nellymoser,   an FLV file of the one stream (.flv): FFmpeg reads them only from FLV\n"
    "  Speex\n"
    "  others        the frames one after the other, without any framing (.raw): Sorenson\n"
    "                H.263, VP6, ADPCM and AAC that ADTS cannot describe have\n"
    "                no standard elementary form; players need the timing of a container\n"
    "Every file is written under a temporary name and takes its own only when all are\n"
    "complete: a failure leaves nothing half-written behind. A stream without samples in\n"
    "the range gets no file.\n"
    "\n"
    "  -o, --output DIR  where to write (default: the current directory; made if missing)\n"
    "  --start S         from S seconds (decimal)\n"
    "  --stop S          up to S seconds\n"
    "  --repair-forward-jumps[=S]  close up forward jumps of the tag time beyond S\n"
    "                   seconds (10 when S is left out; kept by default: a pause is one too)\n"
    "  --module PATH     the splitter module (default: $VT_FLV_MODULE, else\n"
    "                    VTFLVSplitter.ax beside flvsplit)\n"
    "  --trace           the splitter's trace on stderr: why it refused a stream, skipped a\n"
    "                    tag or sought where it did\n"
    "  -h, --help        this text\n",
    {{"output", 'o', true},
     kStartOption,
     kStopOption,
     kRepairForwardJumpsOption,
     kModuleOption,
     kTraceOption},
    1,
};

// One output pin's file and writer. The writer is built on the file and declared after it, so it
// is destroyed first. Each Extraction sits behind a unique_ptr, which keeps its address fixed
// while the vector that holds it grows.
struct Extraction {
    std::string pin;
    OutputFile file;
    std::unique_ptr<ElementaryStreamWriter> writer;
};

// Succeeds for a directory that is there already and otherwise makes it, missing parents included.
// The calls take an error_code, so a file system error comes back as a reason and not as an
// exception.
bool PrepareDirectory(const std::filesystem::path& directory, std::string& reason) {
    std::error_code error;
    if (std::filesystem::is_directory(directory, error)) {
        return true;
    }
    // Something other than a directory has the name, for example a regular file given to -o.
    if (std::filesystem::exists(directory, error)) {
        reason = "not a directory";
        return false;
    }
    if (!std::filesystem::create_directories(directory, error)) {
        reason = "cannot make the directory (" + error.message() + ")";
        return false;
    }
    return true;
}

// The pin of the legacy video stream or enhanced track 0: the one the splitter's start-code
// settings reach. Other tracks keep the name of their kind with a number.
bool IsMainVideoPin(const OutputStream& stream) {
    return stream.name == "Video";
}

// Start-code output for the main video stream: H.264 was asked for before the input
// connected (so its type carries the parameter sets in start-code form); HEVC, whose type
// always does, needs its length-prefixed payloads converted, and must not be converted again
// when they carry start codes already. The samples of other tracks are converted by their
// writers.
[[nodiscard]] HRESULT SelectStartCodes(SplitterGraph& graph) {
    for (const OutputStream& stream : graph.Outputs()) {
        // At most one stream passes this test and gets the settings below, because the loop
        // returns after the first.
        if (!IsMainVideoPin(stream) || !IsHevcType(stream.type)) {
            continue;
        }
        // RunExtract opens the graph with avcAnnexB on. For an HEVC main stream that is set back
        // to 0 first, and the HEVC conversion is turned on only if this succeeded and the type is
        // not in start-code form yet.
        HRESULT hr = graph.SetParameter(kBackdoorAvcAnnexB, 0);
        if (SUCCEEDED(hr) && !IsHevcStartCodeType(stream.type)) {
            hr = graph.SetParameter(kBackdoorHevcAnnexB, 1);
        }
        return hr;
    }
    // No HEVC main video: the settings given to Open stay as they are.
    return S_OK;
}

// For each output pin, its file and its writer. False with the subject and the reason of
// the message.
bool PrepareWriters(const SplitterGraph& graph, const std::filesystem::path& directory,
                    const std::string& stem, std::vector<std::unique_ptr<Extraction>>& extractions,
                    std::string& subject, std::string& reason) {
    // The names are collected first because the labels depend on each other: a second audio track
    // becomes audio-2. labels[i] belongs to Outputs()[i].
    std::vector<std::string> names;
    for (const OutputStream& stream : graph.Outputs()) {
        names.push_back(stream.name);
    }
    const std::vector<std::string> labels = StreamFileLabels(names);
    for (std::size_t i = 0; i < graph.Outputs().size(); ++i) {
        const OutputStream& stream = graph.Outputs()[i];
        auto e = std::make_unique<Extraction>();
        e->pin = stream.name;
        StreamPlan plan = PlanStream(stream.type, IsMainVideoPin(stream));
        // With the stem "clip", the label "video" and the extension "h264" this is clip.video.h264
        // in the directory. The extension of a plan therefore carries no dot of its own.
        const std::filesystem::path target =
            directory / PathFromUtf8(stem + "." + labels[i] + "." + plan.extension);
        // The subject is set ahead of the call that may fail: a file that cannot be created is
        // reported against the directory, a failed start against the target file.
        subject = Utf8Path(directory);
        if (!e->file.Create(target, reason)) {
            return false;
        }
        // The plan is moved away here; later readers get it from the writer's Plan().
        e->writer = std::make_unique<ElementaryStreamWriter>(std::move(plan), e->file);
        subject = Utf8Path(target);
        if (!e->writer->Start()) {
            reason = "cannot be written";
            return false;
        }
        // Pushed once for every output and in their order. RunExtract relies on this when it finds
        // a pin's writer by the sink index, so no pin may be skipped here.
        extractions.push_back(std::move(e));
    }
    return true;
}

// Every file committed, or none: the ones committed before a failure are taken back.
bool CommitAll(std::vector<std::unique_ptr<Extraction>>& extractions, std::string& subject,
               std::string& reason) {
    for (std::size_t i = 0; i < extractions.size(); ++i) {
        Extraction& e = *extractions[i];
        if (e.writer->SampleCount() == 0) {
            // A stream without samples is neither finished nor committed, so its file does not get
            // its final name.
            continue;
        }
        // Finish has to come before Commit, so that the contents are complete when the file takes
        // its final name; if Finish fails, Commit is not called.
        if (!e.writer->Finish(reason) || !e.file.Commit(reason)) {
            subject = Utf8Path(e.file.FinalPath());
            // A failure at index 2 takes back files 0 and 1. Streams skipped for want of samples
            // are in this range too, so Revoke is also called on files that were not committed.
            for (std::size_t j = 0; j < i; ++j) {
                extractions[j]->file.Revoke();
            }
            return false;
        }
    }
    return true;
}

// Meant for after a successful CommitAll, since it reports the final paths as written. The casts
// make the counts match %llu.
void PrintSummary(const std::vector<std::unique_ptr<Extraction>>& extractions) {
    for (const auto& e : extractions) {
        const ElementaryStreamWriter& w = *e->writer;
        if (w.SampleCount() == 0) {
            std::printf("%s: no samples, no file written\n", e->pin.c_str());
            continue;
        }
        std::printf("%s: %s -> %s (%llu samples, %llu bytes)\n", e->pin.c_str(),
                    w.Plan().description.c_str(), Utf8Path(e->file.FinalPath()).c_str(),
                    static_cast<unsigned long long>(w.SampleCount()),
                    static_cast<unsigned long long>(e->file.Size()));
    }
}

} // namespace

// Checks what is cheap first: the options, then the input file, then the directory, and only after
// that the module and the graph. The samples go to files under temporary names during playback,
// and CommitAll is the single point where these take their final ones, so every earlier return
// leaves no finished output.
int RunExtract(std::span<const std::string> args) {
    ParsedArguments parsed;
    int status = kExitOk;
    if (!ParseCommand(kExtract, args, parsed, status)) {
        return status;
    }
    PlaybackRange range;
    std::string reason;
    if (!ReadPlaybackRange(parsed, range, reason)) {
        return UsageError(kExtract.name, reason);
    }
    // avcAnnexB is set here and not in SelectStartCodes because it has to be known before the
    // input connects, which is before the codec is known.
    SplitterSettings settings{.avcAnnexB = true};
    if (!ReadForwardJumpRepairMs(kExtract, parsed, settings.forwardJumpRepairMs, status)) {
        return status;
    }
    const std::string file = parsed.Operands()[0];
    const std::string directoryText = parsed.Value("output").value_or(".");
    // A missing option has become "." by now, so this catches only an empty value given on
    // purpose.
    if (directoryText.empty()) {
        return UsageError(kExtract.name, "--output needs a directory");
    }
    FlvFileScan scan;
    if (!ScanInput(file, FlvScanDetail::kChecks, scan, status)) {
        return status;
    }
    const std::filesystem::path directory = PathFromUtf8(directoryText);
    if (!PrepareDirectory(directory, reason)) {
        return FailWith(directoryText, reason);
    }

    // Locals are destroyed in reverse order: the graph first, then progress, the extractions, the
    // module and last the COM session. Keep the declarations in this order.
    ComSession com;
    SplitterModule module;
    if (!LoadModule(parsed, module, status)) {
        return status;
    }
    // The sinks write into these; they outlive the graph, which stops playback when it goes.
    std::vector<std::unique_ptr<Extraction>> extractions;
    PlaybackProgress progress;
    SplitterGraph graph;
    if (!graph.Open(module, PathFromUtf8(file), settings, reason)) {
        return FailWith(file, reason);
    }
    // Needs the outputs that Open found, and runs before the writers are planned and the sinks
    // connected.
    HRESULT hr = SelectStartCodes(graph);
    if (FAILED(hr)) {
        return FailWith(file, WithError("the splitter refused start-code output", hr));
    }
    std::string subject;
    // stem() drops only the last extension: "a/clip.part.flv" gives "clip.part".
    if (!PrepareWriters(graph, directory, Utf8Path(PathFromUtf8(file).stem()), extractions, subject,
                        reason)) {
        return FailWith(subject, reason);
    }
    // The callback keeps a plain pointer to the writer and a reference to progress; both stay
    // valid because their owners are declared before the graph.
    const auto sinkFor = [&](std::size_t index, const OutputStream&) -> SinkCallback {
        ElementaryStreamWriter* writer = extractions[index]->writer.get();
        return [writer, &progress](const SinkEvent& event) {
            if (event.kind != SinkEventKind::kSample) {
                return;
            }
            if (event.hasStart) {
                progress.Observe(event.start);
            }
            // A media type that comes with a sample already applies to that sample, so the writer
            // has to learn of it before it gets the payload.
            if (event.mediaType) {
                writer->ChangeFormat(CMediaType(*event.mediaType));
            }
            // A sample without a start time is still written; the writer gets nullopt in place of
            // a made-up time.
            writer->Sample(event.payload, event.hasStart
                                              ? std::optional<REFERENCE_TIME>(event.start)
                                              : std::nullopt);
        };
    };
    // The sinks are connected before the seek, and a failed connection skips the seek. The false
    // stands where the packets command passes its --keyframe-seek.
    if (!graph.ConnectNullSinks(sinkFor, reason) || !graph.Seek(range, false, reason)) {
        return FailWith(file, reason);
    }
    WarnIfCutShort(file, scan);
    progress.SetSpan(PlaybackSpan(range, graph.Duration()));

    hr = PlayToEnd(graph.Graph(), progress, StderrIsTerminal());
    // Returning here skips CommitAll, so streams played only in part do not end up under their
    // final names.
    if (FAILED(hr)) {
        return FailWith(file, WithError("playback ended early", hr));
    }
    if (!CommitAll(extractions, subject, reason)) {
        return FailWith(subject, reason);
    }
    PrintSummary(extractions);
    return kExitOk;
}
