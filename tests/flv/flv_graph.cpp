// A whole graph around the FLV splitter: the file source over a temporary file and its sinks.
#include "tests/flv/flv_graph.h"

#include "platform/sdk/graph_interfaces.h"
#include "platform/win32/utf_convert.h"
#include "splitter/private_interfaces.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <unistd.h>

namespace {

// Builds a source, splitter and sink graph over a temporary file and records what each sink
// receives. ConnectSplitter creates the graph and the splitter that the playback, seek and
// reconnect calls use unchecked, so it comes first, alone or through Connect. ConnectSinks then
// gives each output pin one entry in streams, at the pin's own index. Sink callbacks reach
// OnEvent, which fills that entry under mutex and signals changed, on which WaitForEndOfStream
// sleeps. The file holds the first written bytes of bytes, and Append moves that boundary forward.
constexpr auto kGenerousWait = std::chrono::seconds(60);

// The process id keeps test processes running side by side apart, and the counter separates graphs
// and reconnections within one process.
std::filesystem::path TemporaryFlv() {
    static std::atomic<int> counter{0};
    return std::filesystem::temp_directory_path() / ("vt_flv_graph_" + std::to_string(::getpid()) +
                                                     "_" + std::to_string(counter++) + ".flv");
}

// Copies UTF-16 code units one to one, so a surrogate pair stays two elements whatever the width
// of WCHAR.
std::basic_string<WCHAR> WidePath(const std::filesystem::path& path) {
    const std::u16string text = path.u16string();
    return {text.begin(), text.end()};
}

std::string NarrowName(const WCHAR* name) {
    std::u16string wide;
    for (; *name; ++name) {
        wide.push_back(static_cast<char16_t>(*name));
    }
    std::string out;
    static_cast<void>(WideToUtf8(wide, out, UtfErrors::Replace));
    return out;
}

} // namespace

FlvGraph::FlvGraph(flvtest::Bytes file) : FlvGraph(std::move(file), Options{}) {}

FlvGraph::FlvGraph(flvtest::Bytes file, const Options& opts)
    : bytes(std::move(file)), options(opts), path(TemporaryFlv()) {
    // A growingTotal of 0 or more selects the partial write: with 1000 and initialBytes 300 the
    // file starts with 300 bytes. The default of -1 writes everything.
    const std::size_t initial = options.growingTotal >= 0 ? options.initialBytes : bytes.size();
    // Creates the file empty, dropping the content of any leftover with the same name, since
    // Append only adds at the end.
    std::ofstream(path, std::ios::binary);
    Append(initial);
}

FlvGraph::~FlvGraph() {
    if (graph) {
        ComPtr<IMediaControl> control;
        // The sink callbacks hold a plain this pointer, so streaming has to end before the members
        // they write to are destroyed.
        if (SUCCEEDED(graph.As(IID_IMediaControl, control))) {
            control->Stop();
        }
    }
    sinks.clear();
    splitterUnknown.Reset();
    source.Reset();
    graph.Reset();
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

void FlvGraph::Append(std::size_t count) {
    // written never passes bytes.size(), so the subtraction cannot wrap. With 100 bytes and 90
    // written, Append(50) writes 10.
    count = std::min(count, bytes.size() - written);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data() + written),
              static_cast<std::streamsize>(count));
    written += count;
}

HRESULT FlvGraph::ConnectSplitter() {
    HRESULT hr = CFilterGraph::Create(graph);
    if (FAILED(hr)) {
        return hr;
    }
    hr = CAsyncFileSource::Create(source);
    if (FAILED(hr)) {
        return hr;
    }
    const auto widePath = WidePath(path);
    hr = options.growingTotal >= 0 ? source->LoadGrowing(widePath.c_str(), options.growingTotal)
                                   : source->Load(widePath.c_str(), nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    hr = graph->AddFilter(source.Get(), WIDE("Source"));
    if (FAILED(hr)) {
        return hr;
    }

    hr = S_OK;
    splitter = new TestFlvSplitter(nullptr, &hr);
    // Ownership is taken before hr is checked, so a splitter whose constructor reported failure is
    // still released through splitterUnknown.
    splitterUnknown = ComPtr<IUnknown>(splitter->GetOwner());
    if (FAILED(hr)) {
        return hr;
    }
    // Settings go in before the input pin is connected, because that connection runs discovery.
    if (options.thumbnail) {
        splitter->SetThumbnailMode(TRUE);
    }
    if (options.stallLimitMs != 0) {
        splitter->SetStallLimit(options.stallLimitMs);
    }
    LONG value = options.avcAnnexB;
    splitter->SetParameter(1, &value);
    value = options.hevcAnnexB;
    splitter->SetParameter(2, &value);
    value = options.forwardJumpRepairMs;
    splitter->SetParameter(kBackdoorForwardJumpRepairMs, &value);
    hr = graph->AddFilter(splitter, WIDE("FLV Splitter"));
    if (FAILED(hr)) {
        return hr;
    }
    // The input pin comes last, after the outputs. With two outputs the count is 3, the input is
    // pin 2 and ConnectSinks walks pins 0 and 1.
    CBasePin* input = splitter->GetPin(splitter->GetPinCount() - 1);
    return graph->ConnectDirect(source->GetPin(0), input, nullptr);
}

HRESULT FlvGraph::ReconnectSplitter(flvtest::Bytes file) {
    Stop();
    CBasePin* input = splitter->GetPin(splitter->GetPinCount() - 1);
    // Disconnect acts on one pin only, so both ends of the connection are released separately.
    graph->Disconnect(source->GetPin(0));
    graph->Disconnect(input);
    graph->RemoveFilter(source.Get());
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    bytes = std::move(file);
    // Append continues from written, so it must restart at 0 for the new content. The new file is
    // written whole, whatever growingTotal says.
    written = 0;
    path = TemporaryFlv();
    std::ofstream(path, std::ios::binary);
    Append(bytes.size());
    HRESULT hr = CAsyncFileSource::Create(source);
    if (FAILED(hr)) {
        return hr;
    }
    const auto widePath = WidePath(path);
    hr = source->Load(widePath.c_str(), nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    hr = graph->AddFilter(source.Get(), WIDE("Source"));
    if (FAILED(hr)) {
        return hr;
    }
    input = splitter->GetPin(splitter->GetPinCount() - 1);
    return graph->ConnectDirect(source->GetPin(0), input, nullptr);
}

HRESULT FlvGraph::Connect() {
    const HRESULT hr = ConnectSplitter();
    return FAILED(hr) ? hr : ConnectSinks();
}

HRESULT FlvGraph::ConnectSinks() {
    // Earlier sinks leave the graph before their references are dropped; otherwise the graph would
    // keep them.
    for (const auto& sink : sinks) {
        graph->RemoveFilter(sink.Get());
    }
    sinks.clear();
    {
        std::lock_guard lock(mutex);
        streams.clear();
    }
    HRESULT hr = S_OK;
    const int outputs = splitter->GetPinCount() - 1;
    for (int i = 0; i < outputs; ++i) {
        CBasePin* pin = splitter->GetPin(i);
        {
            std::lock_guard lock(mutex);
            // The entry exists before the sink that reports to it, so index i is valid from the
            // first event on.
            streams.push_back(ReceivedStream{NarrowName(pin->Name()), {}, {}, {}, 0, {}});
        }
        ComPtr<CSinkFilter> sink;
        hr = CSinkFilter::Create(sink, [this, i](const SinkEvent& e) { OnEvent(i, e); });
        if (FAILED(hr)) {
            return hr;
        }
        sink->InputPin().SetRefuseQueryAccept(options.refuseFormatChanges);
        hr = graph->AddFilter(sink.Get(), WIDE("Sink"));
        if (FAILED(hr)) {
            return hr;
        }
        hr = graph->ConnectDirect(pin, &sink->InputPin(), nullptr);
        if (FAILED(hr)) {
            return hr;
        }
        AM_MEDIA_TYPE type{};
        if (SUCCEEDED(pin->ConnectionMediaType(&type))) {
            std::lock_guard lock(mutex);
            streams.back().type = type;
            // ConnectionMediaType hands the caller a format block to free, which is done once the
            // stream has its own CMediaType.
            FreeMediaType(type);
        }
        sinks.push_back(std::move(sink));
    }
    return S_OK;
}

void FlvGraph::OnEvent(std::size_t index, const SinkEvent& event) {
    std::lock_guard lock(mutex);
    ReceivedStream& stream = streams[index];
    // Recorded ahead of the switch, so kinds that the switch ignores still appear in the event
    // order.
    stream.events.push_back(event.kind);
    switch (event.kind) {
    case SinkEventKind::kSample: {
        ReceivedSample s;
        // The payload is copied, so the record outlives the delivered sample.
        s.data.assign(event.payload.begin(), event.payload.end());
        s.hasTime = event.hasStart;
        s.start = event.start;
        s.stop = event.stop;
        s.syncPoint = event.syncPoint;
        s.discontinuity = event.discontinuity;
        s.preroll = event.preroll;
        if (event.mediaType) {
            s.mediaType.emplace(*event.mediaType);
        }
        stream.samples.push_back(std::move(s));
        break;
    }
    case SinkEventKind::kEndOfStream:
        ++stream.endOfStreams;
        break;
    case SinkEventKind::kNewSegment:
        stream.segmentStarts.push_back(event.segmentStart);
        break;
    default:
        break;
    }
    changed.notify_all();
}

HRESULT FlvGraph::Run() {
    ComPtr<IMediaControl> control;
    const HRESULT hr = graph.As(IID_IMediaControl, control);
    return FAILED(hr) ? hr : control->Run();
}

HRESULT FlvGraph::Pause() {
    ComPtr<IMediaControl> control;
    const HRESULT hr = graph.As(IID_IMediaControl, control);
    return FAILED(hr) ? hr : control->Pause();
}

HRESULT FlvGraph::Stop() {
    ComPtr<IMediaControl> control;
    const HRESULT hr = graph.As(IID_IMediaControl, control);
    return FAILED(hr) ? hr : control->Stop();
}

bool FlvGraph::WaitForEndOfStream(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kGenerousWait, [&] {
        // True at once when there are no streams. Counts add up until ClearSamples or ConnectSinks
        // resets them, so waiting for a second playback needs a reset first or a count of 2.
        for (const auto& s : streams) {
            if (s.endOfStreams < count) {
                return false;
            }
        }
        return true;
    });
}

bool FlvGraph::PlayToEnd() {
    // FAILED lets S_FALSE through, with which Run reports that filters are still changing state.
    if (FAILED(Run())) {
        return false;
    }
    const bool ended = WaitForEndOfStream();
    // Stops after a timeout too, so the graph is not left running.
    Stop();
    return ended;
}

IMediaSeeking* FlvGraph::Seeking() {
    // Goes straight to the splitter instead of through the graph, and adds no reference for the
    // caller to release.
    return static_cast<IMediaSeeking*>(splitter);
}

HRESULT FlvGraph::Seek(REFERENCE_TIME start) {
    // NoPositioning leaves the stop position as it was, so no stop value is passed.
    return Seeking()->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr,
                                   AM_SEEKING_NoPositioning);
}

HRESULT FlvGraph::SeekRange(REFERENCE_TIME start, REFERENCE_TIME stop) {
    return Seeking()->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                   AM_SEEKING_AbsolutePositioning);
}

void FlvGraph::PlayFrom(REFERENCE_TIME target, bool keyframeSeek) {
    EXPECT_EQ(Connect(), S_OK);
    if (keyframeSeek) {
        // Set after Connect, which creates the splitter, and before Seek, so that the seek runs
        // with the switch on.
        static_cast<IVTSeekingProperty*>(splitter)->SetSeekingProperty(1);
    }
    EXPECT_EQ(Seek(target), S_OK);
    EXPECT_TRUE(PlayToEnd());
}

std::size_t FlvGraph::StreamCount() const {
    std::lock_guard lock(mutex);
    return streams.size();
}

ReceivedStream FlvGraph::Stream(std::size_t index) const {
    std::lock_guard lock(mutex);
    // Copied under the lock, so a test can inspect the result while sinks are still delivering. An
    // index out of range gives an empty stream.
    return index < streams.size() ? streams[index] : ReceivedStream{};
}

ReceivedStream FlvGraph::Stream(const std::string& pinName) const {
    std::lock_guard lock(mutex);
    for (const auto& s : streams) {
        if (s.pinName == pinName) {
            return s;
        }
    }
    return {};
}

std::vector<std::string> FlvGraph::PinNames() const {
    std::vector<std::string> names;
    // Asks the splitter, not streams, so names are available after ConnectSplitter alone; before
    // it the list is empty.
    const int outputs = splitter ? splitter->GetPinCount() - 1 : 0;
    for (int i = 0; i < outputs; ++i) {
        names.push_back(NarrowName(splitter->GetPin(i)->Name()));
    }
    return names;
}

std::vector<GraphEvent> FlvGraph::GraphEvents() {
    return graph ? graph->RecordedEvents() : std::vector<GraphEvent>{};
}

void FlvGraph::ClearSamples() {
    std::lock_guard lock(mutex);
    // Entries keep their place, name and type, because connected sinks go on reporting by index.
    for (auto& s : streams) {
        s.samples.clear();
        s.events.clear();
        s.endOfStreams = 0;
        s.segmentStarts.clear();
    }
}
