// flvsplit render: the graph built the way a framework host builds it, from the registry
// alone: the check bytes choose the source filter, the filter mapper the splitter, and COM
// loads the splitter's module from its registered path.
#include "splitter/private_interfaces.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/option_values.h"
#include "tools/cli/wide_text.h"
#include "tools/commands/command_support.h"
#include "tools/commands/commands.h"
#include "tools/host/com_session.h"
#include "tools/host/filter_pins.h"
#include "tools/host/host_graph.h"
#include "tools/host/playback.h"
#include "tools/host/playback_range.h"
#include "tools/render/filter_lookup.h"
#include "tools/render/registered_file_types.h"
#include "tools/report/media_type_description.h"
#include "tools/report/stream_report.h"

#include <cstdio>
#include <memory>

namespace {

// Plays one file through a filter graph assembled from registry lookups and reports what reached
// the sinks. RunRender checks the options and scans the file, FindFileType picks the source
// filter, then AddSource, AddSplitter and ConnectSinks fill one RenderGraph in that order, because
// each step uses what the one before stored there. The sink callbacks update the counters while
// PlayToEnd runs, and PrintReport reads them after it has returned. A step that fails leaves its
// explanation in a reason string, which RunRender passes to FailWith.
inline constexpr OptionSpec kRealtimeOption{"realtime", 0, false};

const CommandInfo kRender{
    "render",
    "usage: flvsplit render FILE [--realtime [--rate R]] [--repair-forward-jumps[=S]]\n"
    "       [--trace]\n"
    "\n"
    "Builds the graph for FILE from the registry alone, as a framework host does: the\n"
    "registered check bytes select the source filter, the filter mapper finds the filter\n"
    "for the source's stream type (best merit first), and COM loads that filter's module\n"
    "from its registered path. Every output pin goes to a null sink; the file plays to its\n"
    "end, and what was connected is reported. Run `flvsplit register` first.\n"
    "\n"
    "  --realtime  the sinks render in real time, as a player's renderers do: each sample\n"
    "              is taken when the stream time reaches its start time, so the splitter's\n"
    "              read-ahead and memory are what a player sees\n"
    "  --rate R    with --realtime: the sinks' stream time runs R times real speed (R\n"
    "              above 0, default 1); the sample times are unchanged\n"
    "  --repair-forward-jumps[=S]  close up forward jumps of the tag time beyond S\n"
    "              seconds (10 when S is left out; kept by default: a pause is one too),\n"
    "              when the filter found takes the setting\n"
    "  --trace     the splitter's trace on stderr: why it refused a stream or skipped a\n"
    "              tag\n"
    "  -h, --help  this text\n",
    {kRealtimeOption, kRateOption, kRepairForwardJumpsOption, kTraceOption},
    1,
};

// Starts with a colon so that it can follow a finished clause. Where the clause is a plain literal
// the callers wrap it in std::string first, since two char arrays cannot be joined with +.
constexpr char kRegisterFirst[] = ": run flvsplit register first";

// The sinks' pacing: 0 for none. False, with the message shown and status 2, for a bad
// --rate or one without --realtime.
bool ReadPacing(const ParsedArguments& parsed, double& pacing, int& status) {
    // --realtime alone gives 1.0, and --realtime --rate 2 starts at 1.0 and ends at 2. With --rate
    // 2 alone this stays 0.0, which is how the check below notices that --realtime is absent.
    pacing = parsed.Has(kRealtimeOption.name) ? 1.0 : 0.0;
    const std::optional<std::string> text = parsed.Value(kRateOption.name);
    if (!text) {
        return true;
    }
    const std::optional<double> rate = ParseRate(*text);
    // An unreadable rate is reported before a missing --realtime. Past this check rate holds a
    // value, so it can be dereferenced below.
    const char* error = !rate           ? "--rate needs a decimal number above 0"
                        : pacing == 0.0 ? "--rate paces the sinks: it needs --realtime"
                                        : nullptr;
    if (error) {
        status = UsageError(kRender.name, error);
        return false;
    }
    pacing = *rate;
    return true;
}

// What the report says about one splitter output pin. The texts are set before playback; the
// counters have no lock, so they are read only once PlayToEnd has returned.
struct RenderedStream {
    std::string pin;
    std::string codec;
    std::uint64_t samples = 0; // written by the stream's delivery thread during playback
    std::uint64_t bytes = 0;
};

// The state the build steps hand on to each other: AddSource fills source, AddSplitter the
// splitter fields and ConnectSinks the streams. Members are destroyed in reverse order, so the
// filter pointers go first, then the graph, then what the sinks write to.
struct RenderGraph {
    // The streams' counters outlive the graph, whose sinks write them.
    std::vector<std::unique_ptr<RenderedStream>> streams;
    // The sink callbacks hold a raw pointer to this as well, so it must stay declared above graph.
    PlaybackProgress progress;
    HostGraph graph;
    ComPtr<IBaseFilter> source;
    ComPtr<IBaseFilter> splitter;
    std::string splitterName;
    CLSID splitterClsid{};
    std::int32_t forwardJumpRepairMs = 0; // 0: the filter's own setting
};

// The setting through the splitter's private interface, before its input connects; a filter
// without the interface is another splitter and plays as it does.
void ApplyForwardJumpRepair(const ComPtr<IBaseFilter>& filter, std::int32_t ms) {
    ComPtr<IVTFLVBackdoor> backdoor;
    // SetParameter takes the address of a LONG, hence the local copy.
    LONG value = ms;
    if (ms > 0 && SUCCEEDED(filter.As(IID_IVTFLVBackdoor, backdoor))) {
        // The result is dropped on purpose: a filter that refuses the value is still tried, with
        // whatever setting it has.
        static_cast<void>(backdoor->SetParameter(kBackdoorForwardJumpRepairMs, &value));
    }
}

bool AddSource(RenderGraph& r, const std::filesystem::path& file, const FileTypeMatch& match,
               std::string& reason) {
    // The class comes from the registry match, so nothing here depends on which source filter it
    // is.
    HRESULT hr = CoCreateInstance(match.sourceFilter, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IBaseFilter, reinterpret_cast<void**>(r.source.Receive()));
    if (FAILED(hr)) {
        reason = WithError("the registered source filter " + GuidToText(match.sourceFilter) +
                               " cannot be made",
                           hr);
        return false;
    }
    ComPtr<IFileSourceFilter> loader;
    hr = r.source.As(IID_IFileSourceFilter, loader);
    // The type that the check bytes selected is passed to Load together with the file name.
    CMediaType type(match.majorType);
    type.SetSubtype(&match.subtype);
    // The three steps share hr: the first failure skips the rest, and its code is the one shown in
    // the message.
    if (SUCCEEDED(hr)) {
        hr = loader->Load(WidePath(file).c_str(), &type);
    }
    if (SUCCEEDED(hr)) {
        hr = r.graph.Builder()->AddFilter(r.source.Get(), WIDE("Source"));
    }
    if (FAILED(hr)) {
        reason = WithError("the source filter cannot load it", hr);
        return false;
    }
    return true;
}

// The first registered filter, by merit, that binds and accepts the source's stream.
bool AddSplitter(RenderGraph& r, std::string& reason) {
    // Only the source's first output pin is used, and its preferred type is what the filter mapper
    // is asked about.
    const auto outputs = FilterPins(r.source.Get(), PINDIR_OUTPUT);
    CMediaType offered;
    if (outputs.empty() || !PreferredMediaType(outputs.front().Get(), offered)) {
        reason = "the source filter offers no stream";
        return false;
    }
    std::vector<RegisteredFilter> candidates;
    const HRESULT hr = FiltersForInput(offered.majortype, offered.subtype, candidates);
    if (FAILED(hr)) {
        reason = WithError("the filter mapper cannot be asked", hr);
        return false;
    }
    // A candidate that cannot be created, has no input pin or refuses the connection only moves
    // the search on, so one broken registration does not hide a working filter behind it.
    for (RegisteredFilter& candidate : candidates) {
        ComPtr<IBaseFilter> filter;
        if (FAILED(candidate.moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                                   reinterpret_cast<void**>(filter.Receive())))) {
            continue;
        }
        const auto inputs = FilterPins(filter.Get(), PINDIR_INPUT);
        // The pin test comes first, so a filter without an input never enters the graph and needs
        // no removal.
        if (inputs.empty() ||
            FAILED(r.graph.Builder()->AddFilter(filter.Get(), ToWide(candidate.name).c_str()))) {
            continue;
        }
        ApplyForwardJumpRepair(filter, r.forwardJumpRepairMs);
        // ConnectDirect puts no other filter in between, unlike the graph's Connect, so success
        // means that this candidate itself took the stream. The null type leaves the choice of
        // media type to the two pins.
        if (SUCCEEDED(r.graph.Builder()->ConnectDirect(outputs.front().Get(), inputs.front().Get(),
                                                       nullptr))) {
            r.splitter = filter;
            r.splitterName = candidate.name;
            // Asked of the filter itself; PrintReport uses this class to look up the module's
            // registered path.
            r.splitter->GetClassID(&r.splitterClsid);
            return true;
        }
        // A refused candidate has to leave the graph before the next is tried, or it would still
        // be there, unconnected, during playback.
        r.graph.Builder()->RemoveFilter(filter.Get());
    }
    // Also reached when the mapper returned no candidates at all.
    reason = "no registered filter takes its " + GuidToText(offered.subtype) + " stream" +
             kRegisterFirst;
    return false;
}

// Gives each splitter output pin a null sink that counts what arrives. A pin that does not connect
// fails the whole command, rather than being left out of the report.
bool ConnectSinks(RenderGraph& r, std::string& reason) {
    for (const ComPtr<IPin>& pin : FilterPins(r.splitter.Get(), PINDIR_OUTPUT)) {
        auto stream = std::make_unique<RenderedStream>();
        stream->pin = PinName(pin.Get());
        CMediaType type;
        stream->codec = PreferredMediaType(pin.Get(), type) ? CodecText(DescribeMediaType(type))
                                                            : "no media type";
        // The callback captures plain pointers. Moving the unique_ptr into r.streams, or growing
        // that vector, leaves the RenderedStream at the same address, so counts stays valid.
        RenderedStream* counts = stream.get();
        PlaybackProgress* progress = &r.progress;
        const HRESULT hr = r.graph.ConnectNullSink(pin.Get(), stream->pin,
                                                   [counts, progress](const SinkEvent& event) {
                                                       if (event.kind != SinkEventKind::kSample) {
                                                           return;
                                                       }
                                                       ++counts->samples;
                                                       counts->bytes += event.payload.size();
                                                       // A sample without a start time is counted but does
                                                       // not move the progress.
                                                       if (event.hasStart) {
                                                           progress->Observe(event.start);
                                                       }
                                                   });
        if (FAILED(hr)) {
            reason = WithError("the " + stream->pin + " pin does not connect", hr);
            return false;
        }
        r.streams.push_back(std::move(stream));
    }
    return true;
}

// %g drops trailing zeros, so 1.0 reads "at 1x real speed" and 1.5 reads "at 1.5x". The longest
// positive double still fits the buffer.
std::string PaceText(double pacing) {
    char text[48];
    std::snprintf(text, sizeof text, "in real time, at %gx real speed", pacing);
    return text;
}

void PrintReport(const RenderGraph& r, const std::string& file, const FileTypeMatch& match,
                 double pacing) {
    ReportLines lines = {
        {"file", PrintableText(file)},
        {"file type", GuidToText(match.majorType) + " " + GuidToText(match.subtype) +
                          ", check bytes \"" + PrintableText(match.checkBytes) + "\""},
        {"source filter", GuidToText(match.sourceFilter)},
        {"splitter", PrintableText(r.splitterName) + " " + GuidToText(r.splitterClsid)},
        {"module", PrintableText(InprocServerFile(r.splitterClsid))},
    };
    // Pacing 0 means --realtime was not given, and the line is left out.
    if (pacing > 0.0) {
        lines.emplace_back("sinks render", PaceText(pacing));
    }
    for (const auto& s : r.streams) {
        lines.emplace_back(PrintableText(s->pin), "-> null sink: " + s->codec + ", " +
                                                      std::to_string(s->samples) + " samples, " +
                                                      std::to_string(s->bytes) + " bytes");
    }
    std::fputs(("Rendered\n" + FormatLines(lines)).c_str(), stdout);
}

} // namespace

int RunRender(std::span<const std::string> args) {
    ParsedArguments parsed;
    int status = kExitOk;
    if (!ParseCommand(kRender, args, parsed, status)) {
        return status;
    }
    std::int32_t forwardJumpRepairMs = 0;
    if (!ReadForwardJumpRepairMs(kRender, parsed, forwardJumpRepairMs, status)) {
        return status;
    }
    double pacing = 0.0;
    if (!ReadPacing(parsed, pacing, status)) {
        return status;
    }
    const std::string file = parsed.Operands()[0];
    FlvFileScan scan;
    // Runs before COM or the registry is touched, so a file the scan refuses ends the command
    // here. The result is kept for WarnIfCutShort.
    if (!ScanInput(file, FlvScanDetail::kChecks, scan, status)) {
        return status;
    }
    const std::filesystem::path path = PathFromUtf8(file);

    // Declared before the RenderGraph so that it is destroyed after it, when the graph and filter
    // pointers have been released.
    ComSession com;
    FileTypeMatch match;
    // The first two failures can be cured by registering, so they carry that hint; an unreadable
    // registry does not.
    switch (FindFileType(path, match)) {
    case FileTypeLookup::kNothingRegistered:
        return FailWith(file, std::string("no file type is registered") + kRegisterFirst);
    case FileTypeLookup::kNoMatch:
        return FailWith(file, std::string("no registered file type matches its first bytes") +
                                  kRegisterFirst);
    case FileTypeLookup::kUnreadable:
        return FailWith(file, "the registry cannot be read");
    case FileTypeLookup::kFound:
        break;
    }
    RenderGraph r;
    r.forwardJumpRepairMs = forwardJumpRepairMs;
    std::string reason;
    HRESULT hr = r.graph.Create();
    if (FAILED(hr)) {
        return FailWith(file, WithError("no filter graph", hr));
    }
    // The || chain stops at the first step that fails, so reason holds that step's message.
    if (!AddSource(r, path, match, reason) || !AddSplitter(r, reason) || !ConnectSinks(r, reason)) {
        return FailWith(file, reason);
    }
    r.graph.PaceSinks(pacing);
    WarnIfCutShort(file, scan);
    // Stays 0 if the graph cannot tell its duration; that is not treated as an error. The span is
    // set before PlayToEnd, which is handed the progress.
    LONGLONG duration = 0;
    r.graph.Seeking()->GetDuration(&duration);
    r.progress.SetSpan(duration);

    hr = PlayToEnd(r.graph, r.progress, StderrIsTerminal());
    if (FAILED(hr)) {
        return FailWith(file, WithError("playback ended early", hr));
    }
    PrintReport(r, file, match, pacing);
    return kExitOk;
}
