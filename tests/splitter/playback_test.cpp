// Playback through the splitter: order, routing, untimed packets, rates and failing pins.
#include "splitter_fixture.h"
#include "tests/support/wait_until.h"

#include "platform/sdk/media_guids.h"

namespace {

// Plays scripted packet lists through the splitter and checks what the sinks on its output pins
// recorded. A test builds the graph from a script, sets a rate or a receive failure where it needs
// one, starts the filters, and waits for end of stream or for the demux loop to end before it
// reads results, since delivery runs alongside the test. Track numbers name streams in the script,
// while pin numbers select output pins and usually their sinks, so the constants come in pairs.
// Payloads carry their script index, which IndexOf reads back to match a sample to its packet.
constexpr DWORD kVideo = CScriptedSplitter::kVideoTrack;
constexpr DWORD kAudio = CScriptedSplitter::kAudioTrack;
constexpr int kVideoPin = 0;
constexpr int kAudioPin = 1;

class PlaybackTest : public SplitterFixture {};

// The script indices of the packets of `track`, from index `from` on.
std::vector<int> IndicesOf(const std::vector<ScriptedPacket>& script, DWORD track, int from = 0) {
    std::vector<int> indices;
    for (int i = from; i < static_cast<int>(script.size()); ++i) {
        if (script[static_cast<std::size_t>(i)].track == track) {
            indices.push_back(i);
        }
    }
    return indices;
}

TEST_F(PlaybackTest, EveryPacketReachesItsPinInOrderAfterTheSegmentAndBeforeEndOfStream) {
    Build(DefaultScript());
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitForEndOfStream());

    for (const auto& [pin, track] : {std::pair{kVideoPin, kVideo}, std::pair{kAudioPin, kAudio}}) {
        SCOPED_TRACE(::testing::Message() << "pin " << pin);
        const std::vector<TestSinkEvent> events = Sink(pin).Events();
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events.front().kind, TestSinkEvent::kNewSegment);
        EXPECT_EQ(events.front().start, 0);
        EXPECT_EQ(events.front().stop, kScriptDuration);
        EXPECT_EQ(events.front().rate, 1.0);
        EXPECT_EQ(events.back().kind, TestSinkEvent::kEndOfStream) << "after the last packet";

        // The track's packets in script order are the expected samples. Comparing the counts first
        // catches lost or repeated samples and keeps the loop below within both lists.
        const std::vector<int> expected = IndicesOf(script, track);
        const std::vector<TestSinkEvent> samples = Sink(pin).Samples();
        ASSERT_EQ(samples.size(), expected.size());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const ScriptedPacket& packet = script[static_cast<std::size_t>(expected[i])];
            EXPECT_EQ(IndexOf(samples[i].data), expected[i]);
            EXPECT_EQ(samples[i].data.size(), packet.size);
            EXPECT_TRUE(samples[i].hasTime);
            EXPECT_EQ(samples[i].start, packet.start);
            EXPECT_EQ(samples[i].stop, packet.stop);
            EXPECT_EQ(samples[i].syncPoint, packet.syncPoint);
            EXPECT_EQ(samples[i].discontinuity, i == 0) << "only the first packet of a track";
            EXPECT_FALSE(samples[i].preroll);
        }
    }
    // The position ends at the start time of the script's last packet, not at its stop time or at
    // the duration.
    EXPECT_EQ(splitter->CurrentPosition(), script.back().start);
}

TEST_F(PlaybackTest, DropsUnroutablePacketsKeepsUntimedOnesAndDeliversNoEmptySamples) {
    // No pin carries this track, so its packet is expected on neither sink. Of the five packets,
    // video receives indices 0 and 3, and audio receives one.
    constexpr DWORD kNoSuchTrack = 18;
    Build({{kVideo, 0, 1, 10, true},
           {kNoSuchTrack, 1'000'000, 1'000'001, 10, true},
           {kVideo, 2'000'000, 2'000'001, 0, false},
           {kVideo, kNoTime, kNoTime, 10, false},
           {kAudio, 3'000'000, 3'000'001, 10, true}});
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitForEndOfStream());

    const std::vector<TestSinkEvent> video = Sink(kVideoPin).Samples();
    ASSERT_EQ(video.size(), 2u) << "the empty packet produced no sample";
    EXPECT_EQ(IndexOf(video[0].data), 0);
    EXPECT_EQ(IndexOf(video[1].data), 3);
    EXPECT_FALSE(video[1].hasTime);
    EXPECT_FALSE(video[1].preroll);
    // Neither the empty packet before it nor its own missing time counts as a break in the stream.
    EXPECT_FALSE(video[1].discontinuity);
    ASSERT_EQ(Sink(kAudioPin).Samples().size(), 1u);
    // The flag is kept per pin: audio's first sample has it although video packets were routed
    // earlier.
    EXPECT_TRUE(Sink(kAudioPin).Samples()[0].discontinuity);
}

TEST_F(PlaybackTest, UntimedPacketsLeaveTheCurrentPositionAlone) {
    // The untimed packet comes last, so a position that followed it would end at kNoTime instead
    // of 2'000'000.
    Build({{kVideo, 2'000'000, 2'000'001, 10, true}, {kVideo, kNoTime, kNoTime, 10, false}});
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(Sink(kVideoPin).WaitForCount(TestSinkEvent::kEndOfStream, 1));
    EXPECT_EQ(splitter->CurrentPosition(), 2'000'000);
}

TEST_F(PlaybackTest, ThePlaybackRateDividesTheDeliveredTimes) {
    Build({{kVideo, 10'000'000, 10'000'001, 10, true}, {kAudio, -4, 5, 10, true}});
    // Set before Pause, so that the first segment and the first samples already use the rate.
    ASSERT_EQ(FilterSeeking()->SetRate(2.0), S_OK);
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitForEndOfStream());

    const std::vector<TestSinkEvent> video = Sink(kVideoPin).Events();
    EXPECT_EQ(video.front().rate, 2.0) << "the new segment carries the rate";
    const std::vector<TestSinkEvent> samples = Sink(kVideoPin).Samples();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].start, 5'000'000);
    // 10'000'001 / 2 is 5'000'000.5 and truncates to 5'000'000, so the stop time meets the start
    // time.
    EXPECT_EQ(samples[0].stop, 5'000'000);
    const std::vector<TestSinkEvent> audio = Sink(kAudioPin).Samples();
    ASSERT_EQ(audio.size(), 1u);
    // -4 / 2 is -2, which is still negative and therefore still preroll.
    EXPECT_EQ(audio[0].start, -2);
    EXPECT_TRUE(audio[0].preroll);
}

TEST_F(PlaybackTest, AFailingPinStopsBeingFedWhileTheOtherGoesOnUntilAFlushRestoresIt) {
    Build(DefaultScript());
    // The sink accepts two samples and refuses from the third on.
    Sink(kVideoPin).FailReceivesAfter(2, E_FAIL);
    ASSERT_EQ(Pause(), S_OK);
    // Only audio is awaited, because the failed video pin gets no end of stream.
    ASSERT_TRUE(Sink(kAudioPin).WaitForCount(TestSinkEvent::kEndOfStream, 1));
    ASSERT_TRUE(WaitUntil([&] { return splitter->LoopsEnded() == 1; }));
    // The pin delivers apart from the demux loop, so its result and its emptied queue may lag
    // behind the loop's end. Both are polled rather than read once.
    ASSERT_TRUE(WaitUntil([&] {
        return splitter->OutputPin(kVideoPin)->DeliverResult() == E_FAIL &&
               splitter->OutputPin(kVideoPin)->Queue().Count() == 0;
    }));

    EXPECT_EQ(Sink(kAudioPin).Samples().size(), 30u);
    EXPECT_EQ(Sink(kVideoPin).Samples().size(), 2u);
    EXPECT_EQ(Sink(kVideoPin).CountOf(TestSinkEvent::kEndOfStream), 0) << "no longer active";
    EXPECT_EQ(splitter->LastRouteResult(), S_OK);

    // The sink has to accept samples again before the seek flushes the pin and clears its stored
    // failure. In the other order the pin could fail again on its first new samples.
    Sink(kVideoPin).FailReceivesAfter(-1, S_OK);
    ASSERT_EQ(SeekTo(FilterSeeking(), 0), S_OK);
    ASSERT_TRUE(WaitForEndOfStream());
    EXPECT_EQ(splitter->OutputPin(kVideoPin)->DeliverResult(), S_OK);
    // The sink's record runs on across the seek: 2 samples from the first run and all 30 from the
    // second.
    EXPECT_EQ(Sink(kVideoPin).Samples().size(), 2u + 30u);
}

// The failing pin, by its place in the list of pins. The script is far longer than the
// queues admit, so the producer meets the failure while it still has most of it to route.
class PlaybackFailingPinTest : public SplitterFixture, public ::testing::WithParamInterface<int> {};

TEST_P(PlaybackFailingPinTest, APinFailingMidRunDropsOutWhileTheOtherGetsEverything) {
    const int failing = GetParam();
    // With pins 0 and 1, the subtraction gives the other one.
    const int other = 1 - failing;
    Build(LargeScript(400, 32 * 1024));
    Sink(failing).FailReceivesAfter(2, E_FAIL);
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(Sink(other).WaitForCount(TestSinkEvent::kEndOfStream, 1))
        << "the stream of the pin that did not fail did not end";
    ASSERT_TRUE(WaitUntil([&] { return splitter->LoopsEnded() == 1; }))
        << "the demux loop did not end";
    // Packets for the failed pin are still routed and counted, though they are dropped, so the
    // count must reach the whole script.
    EXPECT_EQ(splitter->PacketsRouted(), static_cast<int>(script.size()))
        << "the failure of one pin ended the demux loop";
    EXPECT_TRUE(SUCCEEDED(splitter->LastRouteResult())); // S_FALSE: dropped for the failed pin
    EXPECT_EQ(Sink(other).Samples().size(), 400u);
    EXPECT_EQ(Sink(failing).Samples().size(), 2u);
    EXPECT_EQ(Sink(failing).CountOf(TestSinkEvent::kEndOfStream), 0) << "no longer active";
}

// Failing each place in turn catches a router that stops at the first failed pin and so starves
// the one after it.
INSTANTIATE_TEST_SUITE_P(FirstOrSecond, PlaybackFailingPinTest,
                         ::testing::Values(kVideoPin, kAudioPin));

// Once no pin can take packets, RoutePacket returns a failure and DemuxLoop breaks on it. The two
// pins fail with different codes, so the test asks for a failure without naming which.
TEST_F(PlaybackTest, WhenEveryPinFailsTheFailureEndsTheDemuxLoop) {
    Build(LargeScript(400, 32 * 1024)); // far more than the queues admit
    Sink(kVideoPin).FailReceivesAfter(1, E_FAIL);
    Sink(kAudioPin).FailReceivesAfter(1, VFW_E_WRONG_STATE);
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return splitter->LoopsEnded() == 1; }));
    EXPECT_TRUE(FAILED(splitter->LastRouteResult()));
    // A count below the script's size shows that the loop broke off early and did not simply run
    // out of packets.
    EXPECT_LT(splitter->PacketsRouted(), static_cast<int>(script.size()));
    EXPECT_EQ(Sink(kVideoPin).CountOf(TestSinkEvent::kEndOfStream), 0);
    EXPECT_EQ(Sink(kAudioPin).CountOf(TestSinkEvent::kEndOfStream), 0);
}

TEST_F(PlaybackTest, RunAfterPauseKeepsDelivering) {
    Build(DefaultScript());
    // The sinks start before the splitter, so that downstream is ready when the first samples
    // arrive.
    for (auto& sink : sinks) {
        ASSERT_EQ(sink->Run(0), S_OK);
    }
    ASSERT_EQ(splitter->Run(0), S_OK);
    FILTER_STATE state = State_Stopped;
    // The zero timeout makes this return at once; S_OK means that the state change is complete,
    // not still pending.
    EXPECT_EQ(splitter->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Running);
    ASSERT_TRUE(WaitForEndOfStream());
    EXPECT_EQ(Sink(kVideoPin).Samples().size(), 30u);
}

TEST_F(PlaybackTest, AnUnconnectedPinGetsNoSegmentAndIsNotFed) {
    BuildUnconnected(DefaultScript());
    // The input comes first, because CreateOutputs makes the output pins and needs the upstream
    // reader for it.
    ASSERT_EQ(ConnectInput(), S_OK);
    // This is the only sink and it goes to the audio pin, so index 0 means audio here.
    sinks.push_back(CTestSink::Create());
    ASSERT_EQ(splitter->OutputPin(kAudioPin)->Connect(sinks[0]->InputPin(), nullptr), S_OK);
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(Sink(0).WaitForCount(TestSinkEvent::kEndOfStream, 1));
    EXPECT_EQ(Sink(0).Samples().size(), 30u);
    // Being unconnected is not recorded as a delivery failure, and the zero count below shows that
    // no packets were left waiting with nobody to take them.
    EXPECT_EQ(splitter->OutputPin(kVideoPin)->DeliverResult(), S_OK);
    EXPECT_EQ(splitter->OutputPin(kVideoPin)->Queue().Count(), 0);
}

} // namespace
