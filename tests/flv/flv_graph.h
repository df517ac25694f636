// A whole graph around the FLV splitter: the file source over a temporary file, the
// splitter, and one sink per output pin recording every sample; built with the platform's
// filter graph, as a host builds it.
#pragma once

#include "flv/flv_splitter.h"
#include "platform/com/com_ptr.h"
#include "platform/graph/filter_graph.h"
#include "platform/graph/graph_event_queue.h"
#include "platform/sink/sink_filter.h"
#include "platform/source/async_file_source.h"
#include "tests/support/byte_writer.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#define EXPECT_FAILED(expression) EXPECT_TRUE(FAILED(expression))

// A copy of the format block of a media type, as the structure it holds.
template <typename Format>
Format FormatOfBlock(const CMediaType& type) {
    Format f{};
    std::memcpy(&f, type.pbFormat, std::min<std::size_t>(sizeof(f), type.cbFormat));
    return f;
}

// The splitter with its state open to the tests.
class TestFlvSplitter : public CFLVSplitter {
public:
    using CFLVSplitter::CFLVSplitter;
    using CFLVTagReader::SetStallLimit;
    REFERENCE_TIME Duration() const { return duration; }
    bool DurationFromMetadata() const { return durationFromMetadata; }
    LONG HevcAnnexB() const { return hevcAnnexB; }
    HevcProbeResult ProbeResult() const { return hevcProbeResult; }
    bool PrevTagSizeUnreliable() const { return prevTagSizeUnreliable; }
    DWORD FirstTimestamp() const { return firstTimestamp; }
    const CKeyframeIndex* KeyframeIndex() const { return keyframeIndex.get(); }
    LONGLONG NalLengthSize() const { return nalLengthSize; }
    const std::vector<BYTE>& ParameterSets() const { return parameterSets; }
};

struct ReceivedSample {
    flvtest::Bytes data;
    bool hasTime = false;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool syncPoint = false;
    bool discontinuity = false;
    bool preroll = false;
    std::optional<CMediaType> mediaType; // a format change the sample carried
};

struct ReceivedStream {
    std::string pinName;
    CMediaType type;
    std::vector<ReceivedSample> samples;
    std::vector<SinkEventKind> events; // every event, in order
    int endOfStreams = 0;
    std::vector<REFERENCE_TIME> segmentStarts;
};

class FlvGraph {
public:
    struct Options {
        bool thumbnail = false;
        LONG avcAnnexB = 0;
        LONG hevcAnnexB = 0;
        // For a file that is still being written: the size it will have. The harness writes
        // `initialBytes` of it at first and the tests append the rest with Append.
        LONGLONG growingTotal = -1;
        std::size_t initialBytes = 0;
        // How long discovery waits for a source that stopped growing (0: the default).
        DWORD stallLimitMs = 0;
        // The sinks refuse every format change offered with QueryAccept.
        bool refuseFormatChanges = false;
        // Forward jumps of the tag time beyond this are repaired (0: kept).
        LONG forwardJumpRepairMs = 0;
    };

    explicit FlvGraph(flvtest::Bytes file);
    FlvGraph(flvtest::Bytes file, const Options& options);
    ~FlvGraph();
    FlvGraph(const FlvGraph&) = delete;
    FlvGraph& operator=(const FlvGraph&) = delete;

    // Source and splitter; the result of connecting the splitter's input (discovery).
    HRESULT ConnectSplitter();
    // ConnectSplitter, then ConnectSinks.
    HRESULT Connect();
    // A sink on every output pin of the splitter, in place of any earlier sinks and what
    // they received.
    HRESULT ConnectSinks();
    HRESULT Run();
    HRESULT Pause();
    HRESULT Stop();
    // Waits (generously) until every sink has seen `count` ends of stream.
    bool WaitForEndOfStream(int count = 1);
    // Runs to the end and stops: the usual whole playback.
    bool PlayToEnd();
    HRESULT Seek(REFERENCE_TIME start);
    HRESULT SeekRange(REFERENCE_TIME start, REFERENCE_TIME stop);
    // Connect, a seek to `target` recorded while stopped (with the splitter's keyframe-seek
    // switch on when asked), then PlayToEnd; failures are reported to the running test.
    void PlayFrom(REFERENCE_TIME target, bool keyframeSeek = false);
    // Appends the next `count` bytes of the file (growing files).
    void Append(std::size_t count);
    // Disconnects the splitter's input and connects it to a new source over `file` (the
    // output pins are not connected again); the result of the new connection.
    HRESULT ReconnectSplitter(flvtest::Bytes file);

    std::size_t StreamCount() const;
    // A copy of what one sink received so far; streams are in output pin order.
    ReceivedStream Stream(std::size_t index) const;
    // The stream of the pin with this name, or an empty stream.
    ReceivedStream Stream(const std::string& pinName) const;
    std::vector<std::string> PinNames() const;
    TestFlvSplitter& Splitter() { return *splitter; }
    IMediaSeeking* Seeking();
    // Events the graph recorded (code, first parameter, second parameter).
    std::vector<GraphEvent> GraphEvents();
    void ClearSamples();

private:
    void OnEvent(std::size_t stream, const SinkEvent& event);

    flvtest::Bytes bytes;
    Options options;
    std::filesystem::path path;
    std::size_t written = 0;
    ComPtr<CFilterGraph> graph;
    ComPtr<CAsyncFileSource> source;
    TestFlvSplitter* splitter = nullptr; // referenced through splitterUnknown
    ComPtr<IUnknown> splitterUnknown;
    std::vector<ComPtr<CSinkFilter>> sinks;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<ReceivedStream> streams;
};
