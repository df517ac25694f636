// The splitter's output pin: its type, buffer negotiation, fixed-size samples and flushes.
#include "splitter_fixture.h"
#include "tests/support/wait_until.h"

#include "platform/sdk/media_guids.h"

namespace {

constexpr DWORD kVideo = CScriptedSplitter::kVideoTrack;
constexpr DWORD kAudio = CScriptedSplitter::kAudioTrack;
constexpr int kVideoPin = 0;
constexpr int kAudioPin = 1;

class OutputPinTest : public SplitterFixture {
protected:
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
};

TEST_F(OutputPinTest, OffersItsOneTypeAndAcceptsOnlyThatType) {
    Build(DefaultScript());
    CBaseSplitterOutputPin* pin = splitter->OutputPin(kVideoPin);
    CMediaType offered;
    EXPECT_EQ(pin->GetMediaType(0, &offered), S_OK);
    EXPECT_TRUE(IsEqualGUID(offered.majortype, MEDIATYPE_Video));
    CMediaType other;
    EXPECT_EQ(pin->GetMediaType(1, &other), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(pin->GetMediaType(-1, &other), E_INVALIDARG);
    EXPECT_EQ(pin->GetMediaType(0, nullptr), E_POINTER);

    EXPECT_EQ(pin->CheckMediaType(&offered), S_OK);
    CMediaType longer = offered;
    longer.AllocFormatBuffer(4);
    EXPECT_EQ(pin->CheckMediaType(&longer), E_INVALIDARG);
    EXPECT_EQ(pin->CheckMediaType(nullptr), E_POINTER);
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
    EXPECT_EQ(DownstreamAllocator(kVideoPin).cbBuffer, 60'000);
}

TEST_F(OutputPinTest, FixedSizeSamplesSizeTheBuffers) {
    Build({{kVideo, 0, 1, 10, true}}, {{kVideo, MEDIATYPE_Video, WIDE("Video"), 4096},
                                       {kAudio, MEDIATYPE_Audio, WIDE("Audio"), 1}});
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
    Sink(kVideoPin).CapBuffers(1000);
    for (int n = 0; n < 2; ++n) {
        ASSERT_EQ(splitter->OutputPin(n)->Connect(Sink(n).InputPin(), nullptr), S_OK);
    }
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(Sink(kAudioPin).WaitForCount(TestSinkEvent::kEndOfStream, 1));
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
    EXPECT_EQ(pin->DeliverResult(), S_FALSE);
    EXPECT_EQ(pin->DeliverNewSegment(0, 1, 1.0), S_FALSE);

    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitForEndOfStream());
    EXPECT_EQ(pin->DeliverResult(), S_OK) << "the thread start reset it";
    EXPECT_EQ(pin->DeliverBeginFlush(), S_OK);
    const int segments = Sink(kVideoPin).CountOf(TestSinkEvent::kNewSegment);
    EXPECT_EQ(pin->DeliverNewSegment(0, 1, 1.0), S_FALSE) << "during a flush";
    EXPECT_EQ(Sink(kVideoPin).CountOf(TestSinkEvent::kNewSegment), segments);
    EXPECT_EQ(pin->DeliverEndFlush(), S_OK);
    EXPECT_EQ(pin->DeliverNewSegment(0, 1, 1.0), S_OK);
    EXPECT_EQ(Sink(kVideoPin).CountOf(TestSinkEvent::kNewSegment), segments + 1);
}

TEST_F(OutputPinTest, StopOnAStoppedFilterLeavesNoDownstreamPinFlushing) {
    Build(DefaultScript());
    EXPECT_EQ(splitter->Stop(), S_OK);
    EXPECT_EQ(splitter->Stop(), S_OK);
    for (auto& sink : sinks) {
        EXPECT_EQ(sink->CountOf(TestSinkEvent::kBeginFlush), 2);
        EXPECT_EQ(sink->CountOf(TestSinkEvent::kEndFlush), 2);
    }
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitForEndOfStream());
    EXPECT_EQ(Sink(kVideoPin).Samples().size(), 30u);
}

} // namespace
