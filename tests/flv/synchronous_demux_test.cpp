// The calling-thread driver against the graph: discovery, the seek and the demux loop run
// without threads hand the routing the same packets the graph's sinks receive.
#include "platform/sdk/reference_time_units.h"
#include "platform/source/memory_async_reader.h"
#include "splitter/synchronous_demuxer.h"
#include "tests/flv/flv_files.h"
#include "tests/flv/flv_graph.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using flvtest::Bytes;

// Common form for both deliveries: the sink fills it from packets and GraphStreams from the
// graph's received samples, so the tests can compare whole streams with ==. Whatever it lacks,
// such as the preroll flag, goes uncompared.
struct Sample {
    Bytes data;
    REFERENCE_TIME start = 0; // kNoTime when the sample has none
    REFERENCE_TIME stop = 0;
    bool syncPoint = false;
    bool discontinuity = false;

    // Compares every member, payload bytes included, so a member added here joins the comparison
    // and must be filled by both producers.
    bool operator==(const Sample&) const = default;
};

// Found by GoogleTest when a comparison fails. Only the payload's size is printed, so samples that
// differ just in their bytes look alike in the message.
void PrintTo(const Sample& s, std::ostream* out) {
    *out << "{" << s.data.size() << " bytes, " << s.start << ".." << s.stop
         << (s.syncPoint ? ", sync" : "") << (s.discontinuity ? ", discontinuity" : "") << "}";
}

// Samples by pin name.
using Streams = std::map<std::string, std::vector<Sample>>;

// The counters run on across segments and are not reset when a test clears the streams.
class RecordingSink final : public IPacketSink {
public:
    void NewSegment(REFERENCE_TIME, REFERENCE_TIME) override { ++segments; }
    HRESULT Receive(PacketPtr packet, REFERENCE_TIME) override {
        // These names are the map keys and must equal the graph's pin names. Any track number
        // other than video counts as audio.
        const std::string pin = packet->trackNumber == kFlvTagVideo ? "Video" : "Audio";
        streams[pin].push_back({Bytes(packet->Data(), packet->Data() + packet->Size()),
                                packet->startTime,
                                packet->startTime == kNoTime ? kNoTime : packet->stopTime,
                                packet->syncPoint != FALSE, packet->discontinuity != FALSE});
        return S_OK;
    }
    void EndOfStream() override { ++ends; }

    Streams streams;
    int segments = 0;
    int ends = 0;
};

// Plays the same file through a real graph as the reference. A pin that received nothing gets no
// entry, because entries appear only with their first sample.
Streams GraphStreams(const Bytes& file, REFERENCE_TIME target, LONG avcAnnexB) {
    FlvGraph::Options options;
    options.avcAnnexB = avcAnnexB;
    FlvGraph g(file, options);
    g.PlayFrom(target);
    Streams streams;
    for (const std::string& pin : g.PinNames()) {
        for (const ReceivedSample& r : g.Stream(pin).samples) {
            streams[pin].push_back({r.data, r.hasTime ? r.start : kNoTime,
                                    r.hasTime ? r.stop : kNoTime, r.syncPoint, r.discontinuity});
        }
    }
    return streams;
}

TEST(SynchronousDemuxTest, DeliversWhatTheGraphDelivers) {
    flvfiles::AvFile plain;
    plain.frames = 60;
    plain.metadata = true;
    flvfiles::AvFile indexed = plain;
    indexed.keyframeIndex = true;
    flvfiles::AvFile late = plain;
    late.startMs = 4000;
    late.compositionMs = 80;
    // Times are in 100 ns units: 13'000'000 is 1.3 s. With keyframes every 400 ms, that seek goes
    // back to the one at 1.2 s, whose sample starts at -1'000'000.
    const std::vector<std::tuple<std::string, Bytes, REFERENCE_TIME, LONG>> cases = {
        {"from the start", flvfiles::AvcAac(plain), 0, 0},
        {"backward scan", flvfiles::AvcAac(plain), 13'000'000, 0},
        {"keyframe index", flvfiles::AvcAac(indexed), 13'000'000, 0},
        {"forward windows", flvfiles::WithUnreliableSizes(flvfiles::AvcAac(plain)), 13'000'000, 0},
        {"start codes, late start", flvfiles::AvcAac(late), 9'000'000, 1},
    };
    for (const auto& [name, file, target, avcAnnexB] : cases) {
        SCOPED_TRACE(name);
        ComPtr<IUnknown> owner;
        HRESULT hr = S_OK;
        auto* splitter = new TestFlvSplitter(nullptr, &hr);
        // Declared before the demuxer, so it is released after it; the demuxer works on a
        // reference to the splitter.
        owner = ComPtr<IUnknown>(splitter->GetOwner());
        LONG value = avcAnnexB;
        ASSERT_EQ(splitter->SetParameter(kBackdoorAvcAnnexB, &value), S_OK);
        RecordingSink sink;
        CSynchronousDemuxer demuxer(*splitter, sink);
        ASSERT_EQ(demuxer.Connect(CMemoryAsyncReader::Create(file).Get()), S_OK);
        // The duration is read after Connect, once the file has been opened.
        ASSERT_TRUE(demuxer.PlaySegment(target, splitter->Duration()));
        EXPECT_EQ(sink.segments, 1);
        EXPECT_EQ(sink.ends, 1);
        const Streams expected = GraphStreams(file, target, avcAnnexB);
        // Ensures both streams delivered something; otherwise two empty maps would compare equal.
        ASSERT_EQ(expected.size(), 2u);
        EXPECT_EQ(sink.streams, expected);
    }
}

// A later segment is played like a seek the worker serves: the parameter sets are sent again
// and each track starts with a discontinuity, as in the first.
TEST(SynchronousDemuxTest, LaterSegmentsAreServedSeeks) {
    flvfiles::AvFile plan;
    plan.frames = 60;
    plan.metadata = true;
    const Bytes file = flvfiles::AvcAac(plan);
    ComPtr<IUnknown> owner;
    HRESULT hr = S_OK;
    auto* splitter = new TestFlvSplitter(nullptr, &hr);
    owner = ComPtr<IUnknown>(splitter->GetOwner());
    LONG annexB = 1;
    ASSERT_EQ(splitter->SetParameter(kBackdoorAvcAnnexB, &annexB), S_OK);
    RecordingSink sink;
    CSynchronousDemuxer demuxer(*splitter, sink);
    ASSERT_EQ(demuxer.Connect(CMemoryAsyncReader::Create(file).Get()), S_OK);
    ASSERT_TRUE(demuxer.PlaySegment(13'000'000, splitter->Duration()));
    // A copy, since the sink's streams are cleared next.
    const Streams first = sink.streams;
    sink.streams.clear();
    ASSERT_TRUE(demuxer.PlaySegment(0, splitter->Duration()));
    ASSERT_TRUE(demuxer.PlaySegment(13'000'000, splitter->Duration()));
    EXPECT_EQ(sink.segments, 3);
    EXPECT_EQ(sink.ends, 3);
    // The third segment repeats the first.
    for (const auto& [pin, samples] : first) {
        SCOPED_TRACE(pin);
        // Holds the samples of the second and third segments, one after the other.
        const std::vector<Sample>& both = sink.streams[pin];
        // Needed before the subtraction below, which would otherwise step in front of the vector's
        // beginning.
        ASSERT_GE(both.size(), samples.size());
        // With M samples from the second segment and N from the third, this takes the last N of M
        // + N.
        EXPECT_EQ(std::vector<Sample>(both.end() - static_cast<std::ptrdiff_t>(samples.size()),
                                      both.end()),
                  samples);
    }
}

} // namespace
