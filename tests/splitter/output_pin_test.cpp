// The splitter's output pin: its type, buffer negotiation, fixed-size samples and flushes.
#include "capped_allocator.h"
#include "splitter_fixture.h"
#include "tests/support/wait_until.h"

#include "platform/sdk/media_guids.h"

#include <limits>
#include <utility>

namespace {

// Drives the splitter's output pins against test sinks and judges them by the events the sinks
// record and by the properties of the allocator agreed downstream. A test builds a graph from
// scripted streams and packets, reads what connecting negotiated, then pauses to start delivery
// and waits for the end of the stream before it looks at the samples. Tests that steer the
// allocator connect the outputs by hand, because the allocator has to be prepared before the pins
// connect.
constexpr DWORD kVideo = CScriptedSplitter::kVideoTrack;
constexpr DWORD kAudio = CScriptedSplitter::kAudioTrack;
// Pin numbers follow the order of the stream list given to the build, and a sink has the number of
// the pin it is connected to.
constexpr int kVideoPin = 0;
constexpr int kAudioPin = 1;

// Buffer negotiation and renegotiation are those of a downstream allocator: the sinks insist
// on theirs, so the pins copy.
class OutputPinTest : public SplitterFixture {
protected:
    // Set in the constructor so that it holds before a test body connects anything; by the time a
    // build returns, the pins have settled whether they lend or copy.
    OutputPinTest() { sinksInsistOnOwnAllocator = true; }

    // Reads the properties afresh from the sink's input pin, so a call before and one after
    // streaming show what a renegotiation changed.
    ALLOCATOR_PROPERTIES DownstreamAllocator(int pin) {
        ComPtr<IMemAllocator> allocator;
        ComPtr<IMemInputPin> input;
        EXPECT_EQ(Sink(pin).InputPin()->QueryInterface(IID_IMemInputPin,
                                                       reinterpret_cast<void**>(input.Receive())),
                  S_OK);
        EXPECT_EQ(input->GetAllocator(allocator.Receive()), S_OK);
        ALLOCATOR_PROPERTIES properties{};
        EXPECT_EQ(allocator->GetProperties(&properties), S_OK);
        return properties;
    }

    // Connects the output pins to new sinks, the one of `pin` offering `allocator`.
    void ConnectOutputsOffering(int pin, CCappedAllocator* allocator) {
        // All sinks exist before the first connection, and the offer is made before it too, since
        // connecting is when the allocator is agreed.
        for (int n = 0; splitter->OutputPin(n); ++n) {
            sinks.push_back(CTestSink::Create());
        }
        Sink(pin).OfferAllocator(ComPtr<IMemAllocator>(allocator));
        for (int n = 0; splitter->OutputPin(n); ++n) {
            ASSERT_EQ(splitter->OutputPin(n)->Connect(Sink(n).InputPin(), nullptr), S_OK);
        }
    }

    // The last number of the video stream is its buffer count; audio leaves it out and takes the
    // default.
    std::vector<ScriptedStream> VideoOfTwoBuffers() {
        return {{kVideo, MEDIATYPE_Video, WIDE("Video"), 0, 2},
                {kAudio, MEDIATYPE_Audio, WIDE("Audio"), 0}};
    }
};

// With the largest LONG as its cap the allocator refuses no size, so a test sees only the holds
// and failures it asks for.
ComPtr<CCappedAllocator> UncappedAllocator() {
    return CCappedAllocator::Create(std::numeric_limits<LONG>::max());
}

// Keeps the order and drops the rest, so that a whole sequence can be compared and an extra event
// fails the test as well as a missing one.
std::vector<TestSinkEvent::Kind> KindsOf(const std::vector<TestSinkEvent>& events) {
    std::vector<TestSinkEvent::Kind> kinds;
    for (const TestSinkEvent& event : events) {
        kinds.push_back(event.kind);
    }
    return kinds;
}

TEST_F(OutputPinTest, OffersItsOneTypeAndAcceptsOnlyThatType) {
    Build(DefaultScript());
    CBaseSplitterOutputPin* pin = splitter->OutputPin(kVideoPin);
    CMediaType offered;
    EXPECT_EQ(pin->GetMediaType(0, &offered), S_OK);
    EXPECT_TRUE(IsEqualGUID(offered.majortype, MEDIATYPE_Video));
    CMediaType other;
    // One past the only type is the normal end of an enumeration and gives a success code; a
    // negative position is an error.
    EXPECT_EQ(pin->GetMediaType(1, &other), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(pin->GetMediaType(-1, &other), E_INVALIDARG);
    EXPECT_EQ(pin->GetMediaType(0, nullptr), E_POINTER);

    EXPECT_EQ(pin->CheckMediaType(&offered), S_OK);
    CMediaType longer = offered;
    // Only the format block differs now, so the refusal shows that the comparison goes beyond the
    // major type.
    longer.AllocFormatBuffer(4);
    EXPECT_EQ(pin->CheckMediaType(&longer), E_INVALIDARG);
    EXPECT_EQ(pin->CheckMediaType(nullptr), E_POINTER);
}

TEST_F(OutputPinTest, OnlyTextAndScriptCommandStreamsAreSparse) {
    const std::vector<std::pair<GUID, bool>> cases{{MEDIATYPE_Video, false},
                                                   {MEDIATYPE_Audio, false},
                                                   {MEDIATYPE_Text, true},
                                                   {MEDIATYPE_ScriptCommand, true}};
    std::vector<ScriptedStream> streams;
    for (const auto& [major, sparse] : cases) {
        // The size before the push serves as the track number, giving tracks 0 to 3 in the order
        // of the cases; pin n therefore belongs to case n.
        streams.push_back({static_cast<DWORD>(streams.size()), major, WIDE("Pin"), 0});
    }
    Build({}, streams);
    for (std::size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(::testing::Message() << "pin " << n);
        EXPECT_EQ(splitter->OutputPin(static_cast<int>(n))->IsSparseStream(), cases[n].second);
    }
}

TEST_F(OutputPinTest, ATooSmallBufferIsRenegotiatedToOneAndAHalfTimesThePacket) {
    Build({{kVideo, 0, 1, 40'000, true}, {kAudio, 0, 1, 10, true}});
    EXPECT_EQ(DownstreamAllocator(kVideoPin).cbBuffer, 1) << "sample size 0 asks for 1 byte";
    EXPECT_EQ(DownstreamAllocator(kVideoPin).cBuffers, 1);
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitForEndOfStream());
    ASSERT_EQ(Sink(kVideoPin).Samples().size(), 1u);
    EXPECT_EQ(Sink(kVideoPin).Samples()[0].data.size(), 40'000u) << "delivered whole";
    EXPECT_EQ(IndexOf(Sink(kVideoPin).Samples()[0].data), 0);
    // The 40,000 byte packet does not fit the 1 byte buffer, and 40,000 * 3 / 2 = 60,000.
    EXPECT_EQ(DownstreamAllocator(kVideoPin).cbBuffer, 60'000);
}

TEST_F(OutputPinTest, ARenegotiationWithSeveralBuffersFlushesDownstreamFirst) {
    Build({{kVideo, 0, 1, 40'000, true}}, VideoOfTwoBuffers());
    EXPECT_EQ(DownstreamAllocator(kVideoPin).cBuffers, 2);
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitForEndOfStream());
    // An allocator takes new properties only when no buffer is out, and with two buffers
    // downstream may still hold one; the flush makes it let go. The pair comes after the segment
    // and before the sample, so nothing delivered is lost.
    EXPECT_EQ(KindsOf(Sink(kVideoPin).Events()),
              (std::vector<TestSinkEvent::Kind>{
                  TestSinkEvent::kNewSegment, TestSinkEvent::kBeginFlush, TestSinkEvent::kEndFlush,
                  TestSinkEvent::kSample, TestSinkEvent::kEndOfStream}));
    EXPECT_EQ(DownstreamAllocator(kVideoPin).cbBuffer, 60'000);
}

// During a seek's flush the downstream pin is flushing already; a flush pair of the
// renegotiation would end that flush before its owner does.
TEST_F(OutputPinTest, ARenegotiationDuringAFlushLeavesTheDownstreamFlushToItsOwner) {
    BuildUnconnected({{kVideo, 0, 1, 40'000, true}}, VideoOfTwoBuffers());
    ASSERT_EQ(ConnectInput(), S_OK);
    const ComPtr<CCappedAllocator> allocator = UncappedAllocator();
    ConnectOutputsOffering(kVideoPin, allocator.Get());
    // Holding before the pause stops the delivery thread at its first request, so the flush below
    // surely begins before the renegotiation does.
    allocator->HoldBuffers(true);
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return allocator->BufferRequests() == 1; }))
        << "the delivery thread never asked for a buffer";
    CBaseSplitterOutputPin* pin = splitter->OutputPin(kVideoPin);
    ASSERT_EQ(pin->DeliverBeginFlush(), S_OK);
    allocator->HoldBuffers(false);
    // The first request returns a buffer too small for 40,000 bytes; the second one can only
    // follow the renegotiation.
    ASSERT_TRUE(WaitUntil([&] { return allocator->BufferRequests() == 2; }))
        << "the allocator was not renegotiated";
    // The one begin is the test's own, although two buffers would otherwise call for a flush pair.
    EXPECT_EQ(Sink(kVideoPin).CountOf(TestSinkEvent::kBeginFlush), 1);
    EXPECT_EQ(Sink(kVideoPin).CountOf(TestSinkEvent::kEndFlush), 0)
        << "downstream stays flushing until the flush's owner ends it";
    EXPECT_EQ(pin->DeliverEndFlush(), S_OK);
    EXPECT_EQ(Sink(kVideoPin).CountOf(TestSinkEvent::kEndFlush), 1);
}

// A downstream allocator that cannot commit fails the Pause at its pin; no delivery thread
// may be left running in a filter that reports itself stopped.
class OutputPinFailedCommitTest : public OutputPinTest,
                                  public ::testing::WithParamInterface<int> {};

// Runs once for each pin, so the failing commit is met at the first pin and at the second, and
// whatever the other pin started must be undone.
TEST_P(OutputPinFailedCommitTest, LeavesNoDeliveryThreadAndTheNextPauseDelivers) {
    BuildUnconnected(DefaultScript());
    ASSERT_EQ(ConnectInput(), S_OK);
    const ComPtr<CCappedAllocator> allocator = UncappedAllocator();
    ConnectOutputsOffering(GetParam(), allocator.Get());
    allocator->FailCommit(E_OUTOFMEMORY);
    EXPECT_EQ(Pause(), E_OUTOFMEMORY);
    // Starts as running so that a call that leaves it untouched cannot pass for stopped.
    FILTER_STATE state = State_Running;
    EXPECT_EQ(splitter->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    EXPECT_FALSE(splitter->ThreadExists());
    for (int n = 0; splitter->OutputPin(n); ++n) {
        EXPECT_FALSE(splitter->OutputPin(n)->ThreadExists()) << "pin " << n;
    }
    allocator->FailCommit(S_OK);
    // The same connections are used again: a failed pause must leave the graph fit for the next
    // one.
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitForEndOfStream());
    EXPECT_EQ(Sink(kVideoPin).Samples().size(), 30u);
    EXPECT_EQ(Sink(kAudioPin).Samples().size(), 30u);
}

INSTANTIATE_TEST_SUITE_P(EitherPin, OutputPinFailedCommitTest,
                         ::testing::Values(kVideoPin, kAudioPin));

TEST_F(OutputPinTest, FixedSizeSamplesSizeTheBuffers) {
    Build({{kVideo, 0, 1, 10, true}}, {{kVideo, MEDIATYPE_Video, WIDE("Video"), 4096},
                                       {kAudio, MEDIATYPE_Audio, WIDE("Audio"), 1}});
    // Read before any pause, so the sizes come from connecting and not from a packet that needed
    // more room.
    EXPECT_EQ(DownstreamAllocator(kVideoPin).cbBuffer, 4096);
    EXPECT_EQ(DownstreamAllocator(kAudioPin).cbBuffer, 1);
}

TEST_F(OutputPinTest, AnAllocatorThatCannotGrowFailsTheDeliveryInsteadOfOverflowing) {
    BuildUnconnected(
        {{kVideo, 0, 1, 500, true}, {kVideo, 1, 2, 40'000, false}, {kAudio, 0, 1, 10, true}});
    ASSERT_EQ(ConnectInput(), S_OK);
    for (int n = 0; n < 2; ++n) {
        sinks.push_back(CTestSink::Create());
    }
    // The cap must be set before connecting. The 500 byte packet fits under it, even with the
    // growth to 750, while 40,000 bytes cannot.
    Sink(kVideoPin).CapBuffers(1000);
    for (int n = 0; n < 2; ++n) {
        ASSERT_EQ(splitter->OutputPin(n)->Connect(Sink(n).InputPin(), nullptr), S_OK);
    }
    ASSERT_EQ(Pause(), S_OK);
    // The audio pin still reaches its end: a failed delivery on one pin does not hold up the
    // other.
    ASSERT_TRUE(Sink(kAudioPin).WaitForCount(TestSinkEvent::kEndOfStream, 1));
    // The result is set on the delivery thread, so it is polled.
    ASSERT_TRUE(WaitUntil(
        [&] { return splitter->OutputPin(kVideoPin)->DeliverResult() == VFW_E_BUFFER_OVERFLOW; }));
    ASSERT_EQ(Sink(kVideoPin).Samples().size(), 1u);
    EXPECT_EQ(Sink(kVideoPin).Samples()[0].data.size(), 500u);
}

TEST_F(OutputPinTest, FlushStatesWithAndWithoutADeliveryThread) {
    Build(DefaultScript());
    CBaseSplitterOutputPin* pin = splitter->OutputPin(kVideoPin);
    // Never started: the end of a flush changes nothing in the pin.
    EXPECT_EQ(pin->DeliverBeginFlush(), S_OK);
    EXPECT_EQ(pin->DeliverEndFlush(), S_FALSE);
    // Without a delivery thread the refusal set by the begin of the flush stays, and new segments
    // are turned away until a thread start resets it.
    EXPECT_EQ(pin->DeliverResult(), S_FALSE);
    EXPECT_EQ(pin->DeliverNewSegment(0, 1, 1.0), S_FALSE);

    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitForEndOfStream());
    EXPECT_EQ(pin->DeliverResult(), S_OK) << "the thread start reset it";
    EXPECT_EQ(pin->DeliverBeginFlush(), S_OK);
    const int segments = Sink(kVideoPin).CountOf(TestSinkEvent::kNewSegment);
    EXPECT_EQ(pin->DeliverNewSegment(0, 1, 1.0), S_FALSE) << "during a flush";
    EXPECT_EQ(Sink(kVideoPin).CountOf(TestSinkEvent::kNewSegment), segments);
    // With a thread running, the end of the flush reopens the pin, and the next segment reaches
    // the sink.
    EXPECT_EQ(pin->DeliverEndFlush(), S_OK);
    EXPECT_EQ(pin->DeliverNewSegment(0, 1, 1.0), S_OK);
    EXPECT_EQ(Sink(kVideoPin).CountOf(TestSinkEvent::kNewSegment), segments + 1);
}

TEST_F(OutputPinTest, StopOnAStoppedFilterLeavesNoDownstreamPinFlushing) {
    Build(DefaultScript());
    EXPECT_EQ(splitter->Stop(), S_OK);
    EXPECT_EQ(splitter->Stop(), S_OK);
    for (auto& sink : sinks) {
        // Each of the two stops sends a full pair even though nothing runs; a begin without its
        // end would leave the sink refusing the samples expected below.
        EXPECT_EQ(sink->CountOf(TestSinkEvent::kBeginFlush), 2);
        EXPECT_EQ(sink->CountOf(TestSinkEvent::kEndFlush), 2);
    }
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitForEndOfStream());
    EXPECT_EQ(Sink(kVideoPin).Samples().size(), 30u);
}

} // namespace
