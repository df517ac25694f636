// Seeking the splitter: flushes, the new segment, keyframe seeks and repeated requests.
#include "splitter_fixture.h"
#include "tests/support/wait_until.h"

#include "splitter/flow_control.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr int kVideoPin = 0;
constexpr int kAudioPin = 1;
// Between packet times, so that no routed packet ever makes it the current position.
constexpr REFERENCE_TIME kTarget = 20'200'000;
constexpr REFERENCE_TIME kKeyframeBefore = 18'000'000; // video keyframe of the default script

class SeekTest : public SplitterFixture {
protected:
    // Counts since the last ClearEvents, so a test that does not clear includes flushes from its
    // earlier cycles.
    int Flushes(int pin) { return Sink(pin).CountOf(TestSinkEvent::kBeginFlush); }

    // Relies on OutputPin returning null past the last pin. The queues are read one after another,
    // so the sum is no snapshot while the worker and the delivery threads run.
    LONG QueuedBytes() {
        LONG total = 0;
        for (int n = 0; splitter->OutputPin(n); ++n) {
            total += splitter->OutputPin(n)->Queue().ByteSize();
        }
        return total;
    }

    // Both sinks hold their Receive and the producer has filled the queues to the limit.
    void BlockProducerOnFullQueues() {
        // Blocking has to be on before Pause; otherwise the sinks could drain packets and the
        // queues might not reach the limit. A failed ASSERT in this helper leaves the helper only,
        // and the calling test goes on.
        for (auto& sink : sinks) {
            sink->SetBlocking(true);
        }
        ASSERT_EQ(Pause(), S_OK);
        ASSERT_TRUE(WaitUntil([&] { return QueuedBytes() >= kAdmitBytes; }));
        // Full queues do not prove that the delivery threads have entered Receive yet, so that is
        // awaited separately.
        ASSERT_TRUE(WaitUntil([&] {
            return Sink(kVideoPin).BlockedReceives() == 1 && Sink(kAudioPin).BlockedReceives() == 1;
        }));
    }
};

TEST_F(SeekTest, FlushesRepositionsAndAnnouncesTheSegmentOnlyAfterEveryEndFlush) {
    Build(DefaultScript());
    std::atomic<bool> flushedBeforePositioning{false};
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitForEndOfStream());
    // With the first cycle's events gone, index 0 below is the first event of the seek, and one
    // end of stream per sink is again enough to wait for.
    for (auto& sink : sinks) {
        sink->ClearEvents();
    }
    // Set after the first cycle has positioned, so it sees the seek's call alone. It runs on the
    // worker thread, hence the atomic flag.
    splitter->SetSeekObserver([&](REFERENCE_TIME) {
        flushedBeforePositioning = Sink(kVideoPin).CountOf(TestSinkEvent::kBeginFlush) == 1 &&
                                   Sink(kAudioPin).CountOf(TestSinkEvent::kBeginFlush) == 1;
    });

    ASSERT_EQ(SeekTo(FilterSeeking(), kTarget), S_OK);
    ASSERT_TRUE(WaitForEndOfStream());
    EXPECT_TRUE(flushedBeforePositioning);
    EXPECT_EQ(splitter->Seeks().back(), kTarget);

    // The latest end flush of all pins is compared with the earliest new segment of all pins.
    // Checking the order within each sink would miss a segment announced on one pin while another
    // was still flushing.
    int lastEndFlush = 0;
    int firstNewSegment = std::numeric_limits<int>::max();
    for (auto& sink : sinks) {
        const std::vector<TestSinkEvent> events = sink->Events();
        ASSERT_GE(events.size(), 4u);
        EXPECT_EQ(events[0].kind, TestSinkEvent::kBeginFlush);
        EXPECT_EQ(events[1].kind, TestSinkEvent::kEndFlush);
        EXPECT_EQ(events[2].kind, TestSinkEvent::kNewSegment);
        EXPECT_EQ(events[2].start, kTarget);
        EXPECT_EQ(events[2].stop, kScriptDuration);
        lastEndFlush = std::max(lastEndFlush, events[1].sequence);
        firstNewSegment = std::min(firstNewSegment, events[2].sequence);
    }
    EXPECT_LT(lastEndFlush, firstNewSegment) << "no new segment before every pin's end flush";

    // The demuxer restarted at the keyframe before the target: preroll up to it.
    const std::vector<TestSinkEvent> video = Sink(kVideoPin).Samples();
    ASSERT_FALSE(video.empty());
    // 18'000'000 - 20'200'000 = -2'200'000: sample times are relative to the segment start, and a
    // negative start goes with the preroll mark.
    EXPECT_EQ(video[0].start, kKeyframeBefore - kTarget);
    EXPECT_TRUE(video[0].preroll);
    EXPECT_TRUE(video[0].discontinuity);
    EXPECT_FALSE(video[1].discontinuity);
    const TestSinkEvent audio = First(Sink(kAudioPin).Events(), TestSinkEvent::kSample);
    // The audio also restarts from the video keyframe, as video is the key track. Its first packet
    // lies 500'000 later, at 18'500'000, which gives -1'700'000.
    EXPECT_EQ(audio.start, kKeyframeBefore + 500'000 - kTarget);
    EXPECT_TRUE(audio.discontinuity);
    const TestSinkEvent late = Sink(kVideoPin).Samples().back();
    // The last video packet, at 29'000'000 in the file, becomes 8'800'000 in the segment and is no
    // longer preroll.
    EXPECT_EQ(late.start, 29'000'000 - kTarget);
    EXPECT_FALSE(late.preroll);
}

TEST_F(SeekTest, TheKeyframeSwitchMovesTheSegmentStartBackToTheKeyframeOnce) {
    Build(DefaultScript());
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitForEndOfStream());
    for (auto& sink : sinks) {
        sink->ClearEvents();
    }
    ComPtr<IVTSeekingProperty> property;
    ASSERT_EQ(splitter->QueryInterface(IID_IVTSeekingProperty,
                                       reinterpret_cast<void**>(property.Receive())),
              S_OK);
    // The switch has to be set before the seek, because the first timed packet of the next cycle
    // consumes it.
    ASSERT_EQ(property->SetSeekingProperty(1), S_OK);
    ASSERT_EQ(SeekTo(FilterSeeking(), kTarget), S_OK);
    ASSERT_TRUE(WaitForEndOfStream());

    // The sinks are still told the requested target: the segment is announced before any packet is
    // routed, and the start moves back only when the keyframe arrives.
    EXPECT_EQ(First(Sink(kVideoPin).Events(), TestSinkEvent::kNewSegment).start, kTarget);
    EXPECT_EQ(splitter->SegmentStart(), kKeyframeBefore);
    EXPECT_EQ(splitter->KeyframeSeek(), 0);
    const std::vector<TestSinkEvent> video = Sink(kVideoPin).Samples();
    ASSERT_GE(video.size(), 2u);
    // With the start moved to 18'000'000 the keyframe lands at 0 instead of -2'200'000, so it is
    // shown and not prerolled.
    EXPECT_EQ(video[0].start, 0);
    EXPECT_EQ(video[0].stop, 0);
    EXPECT_FALSE(video[0].preroll);
    EXPECT_EQ(video[1].start, 1'000'000);
    // The moved start applies to every pin: the audio packet at 18'500'000 becomes 500'000.
    EXPECT_EQ(Sink(kAudioPin).Samples()[0].start, 500'000);

    // One-shot: the next seek prerolls again.
    ASSERT_EQ(SeekTo(FilterSeeking(), kTarget + 1), S_OK);
    // The events were not cleared after the keyframe seek, so the second end of stream is the one
    // that belongs to this cycle.
    ASSERT_TRUE(WaitForEndOfStream(2));
    EXPECT_EQ(splitter->SegmentStart(), kTarget + 1);
}

// Cleared by the first timed packet after the seek, also when that packet lies at or after
// the target and the segment keeps its start: the next seek must not move back.
TEST_F(SeekTest, TheKeyframeSwitchIsSpentByTheSeekWhereverItsFirstPacketLies) {
    Build(DefaultScript());
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitForEndOfStream()) << "the first cycle did not end";
    ComPtr<IVTSeekingProperty> property;
    ASSERT_EQ(splitter->QueryInterface(IID_IVTSeekingProperty,
                                       reinterpret_cast<void**>(property.Receive())),
              S_OK);
    ASSERT_EQ(property->SetSeekingProperty(1), S_OK);
    ASSERT_EQ(SeekTo(FilterSeeking(), kKeyframeBefore), S_OK); // the segment starts at its keyframe
    ASSERT_TRUE(WaitForEndOfStream(2)) << "the cycle of the keyframe seek did not end";
    // The first packet lies exactly at the segment start, so there is nothing to move, and still
    // the switch must read 0.
    EXPECT_EQ(splitter->KeyframeSeek(), 0);
    EXPECT_EQ(splitter->SegmentStart(), kKeyframeBefore);

    for (auto& sink : sinks) {
        sink->ClearEvents();
    }
    ASSERT_EQ(SeekTo(FilterSeeking(), kTarget), S_OK);
    ASSERT_TRUE(WaitForEndOfStream()) << "the cycle of the plain seek did not end";
    EXPECT_EQ(splitter->SegmentStart(), kTarget) << "the keyframe switch outlived its seek";
    const std::vector<TestSinkEvent> video = Sink(kVideoPin).Samples();
    ASSERT_FALSE(video.empty());
    // A switch left over from the seek before would give 0 here and no preroll.
    EXPECT_EQ(video[0].start, kKeyframeBefore - kTarget);
    EXPECT_TRUE(video[0].preroll);
}

// The position reported is the time in the file of the last routed packet, not its time
// in the segment.
TEST_F(SeekTest, TheCurrentPositionAfterASeekIsInFileTime) {
    Build(DefaultScript());
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitForEndOfStream()) << "the first cycle did not end";
    ASSERT_EQ(SeekTo(FilterSeeking(), kTarget), S_OK);
    ASSERT_TRUE(WaitForEndOfStream(2)) << "the cycle of the seek did not end";
    LONGLONG current = 0;
    ASSERT_EQ(FilterSeeking()->GetPositions(&current, nullptr), S_OK);
    // The seek's target is not subtracted: the result equals the script's own start time of its
    // last packet.
    EXPECT_EQ(current, script.back().start);
}

TEST_F(SeekTest, IdenticalRequestsThroughSeveralPinsAndTheFilterAreCarriedOutOnce) {
    Build(DefaultScript());
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitForEndOfStream());
    const ComPtr<IMediaSeeking> video = PinSeeking(kVideoPin);
    const ComPtr<IMediaSeeking> audio = PinSeeking(kAudioPin);
    // The first cycle already called DemuxSeek once, so the checks below count from there.
    const std::size_t cycles = splitter->Seeks().size();

    ASSERT_EQ(SeekTo(video.Get(), kTarget), S_OK);
    // Without this wait the position could still equal the target, and the next two requests might
    // be ignored for changing nothing instead of being merged.
    ASSERT_TRUE(WaitForEndOfStream(2)); // routing has moved the current position on
    EXPECT_EQ(SeekTo(audio.Get(), kTarget), S_OK);
    EXPECT_EQ(SeekTo(FilterSeeking(), kTarget), S_OK);
    // No wait is needed before counting, because SetPositions returns after the worker has
    // positioned; a seek that was carried out would already be listed.
    EXPECT_EQ(splitter->Seeks().size(), cycles + 1);
    EXPECT_EQ(Flushes(kVideoPin), 1);
    EXPECT_EQ(Flushes(kAudioPin), 1);

    // The same caller repeating itself is a real request, so it flushes and positions again.
    EXPECT_EQ(SeekTo(video.Get(), kTarget), S_OK) << "the first caller again";
    ASSERT_TRUE(WaitForEndOfStream(3));
    EXPECT_EQ(splitter->Seeks().size(), cycles + 2);
    EXPECT_EQ(Flushes(kVideoPin), 2);
}

TEST_F(SeekTest, RequestsThatChangeNothingAreIgnored) {
    Build(DefaultScript());
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitForEndOfStream());
    LONGLONG current = 0;
    LONGLONG stop = 0;
    // The requests below ask for exactly these values. They cover three ways of changing nothing:
    // no positioning bits, absolute values equal to the present ones, and positioning bits without
    // values.
    ASSERT_EQ(FilterSeeking()->GetPositions(&current, &stop), S_OK);
    const DWORD onlyOtherBits = AM_SEEKING_ReturnTime | AM_SEEKING_SeekToKeyFrame;
    EXPECT_EQ(FilterSeeking()->SetPositions(&current, onlyOtherBits, &stop, onlyOtherBits), S_OK);
    EXPECT_EQ(FilterSeeking()->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                            AM_SEEKING_AbsolutePositioning),
              S_OK);
    EXPECT_EQ(FilterSeeking()->SetPositions(nullptr, AM_SEEKING_AbsolutePositioning, nullptr,
                                            AM_SEEKING_AbsolutePositioning),
              S_OK);
    EXPECT_EQ(Flushes(kVideoPin), 0);
    // The one entry is the positioning of the first cycle.
    EXPECT_EQ(splitter->Seeks().size(), 1u);
}

// No worker runs before Pause, so the request is just stored: nothing is flushed and DemuxSeek is
// not called. The position reports the new target at once, while the stop changes when the segment
// begins.
TEST_F(SeekTest, ASeekWhileStoppedIsRecordedForTheFirstCycle) {
    Build(DefaultScript());
    LONGLONG start = kTarget;
    LONGLONG stop = 25'000'000;
    ASSERT_EQ(FilterSeeking()->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                            AM_SEEKING_AbsolutePositioning),
              S_OK);
    EXPECT_TRUE(splitter->Seeks().empty());
    EXPECT_EQ(Sink(kVideoPin).Events().size(), 0u) << "the pins are not touched";
    LONGLONG current = 0;
    LONGLONG reportedStop = 0;
    FilterSeeking()->GetPositions(&current, &reportedStop);
    EXPECT_EQ(current, kTarget);
    EXPECT_EQ(reportedStop, kScriptDuration) << "the stop of the segment not yet begun";

    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitForEndOfStream());
    // The first cycle positions straight at the stored target, with no earlier pass from 0.
    EXPECT_EQ(splitter->Seeks(), std::vector<REFERENCE_TIME>{kTarget});
    const TestSinkEvent segment = First(Sink(kVideoPin).Events(), TestSinkEvent::kNewSegment);
    EXPECT_EQ(segment.start, kTarget);
    EXPECT_EQ(segment.stop, 25'000'000);
    FilterSeeking()->GetPositions(nullptr, &reportedStop);
    EXPECT_EQ(reportedStop, 25'000'000);
}

TEST_F(SeekTest, ASeekWhileADeliveryIsBlockedDownstreamReleasesIt) {
    Build(DefaultScript());
    Sink(kVideoPin).SetBlocking(true);
    ASSERT_EQ(Pause(), S_OK);
    // The seek must meet a delivery thread that is already inside Receive, or the test would not
    // exercise the release.
    ASSERT_TRUE(WaitUntil([&] { return Sink(kVideoPin).BlockedReceives() == 1; }));

    // The sink is still blocking here, so this returns only if the flush itself frees the held
    // Receive.
    ASSERT_EQ(SeekTo(FilterSeeking(), kTarget), S_OK);
    EXPECT_EQ(Flushes(kVideoPin), 1);
    // Packets of the new cycle would be held as well, so blocking ends before the wait. The first
    // cycle never got past its first video packet, so a single end of stream belongs to the new
    // one.
    Sink(kVideoPin).SetBlocking(false);
    ASSERT_TRUE(Sink(kVideoPin).WaitForCount(TestSinkEvent::kEndOfStream, 1));
    EXPECT_EQ(Sink(kVideoPin).Samples().front().start, kKeyframeBefore - kTarget)
        << "nothing from before the seek was delivered after it";
}

TEST_F(SeekTest, ASeekWhileTheProducerIsBlockedOnFullQueuesCompletes) {
    Build(LargeScript(400, 32 * 1024));
    BlockProducerOnFullQueues();
    // Read while the producer is held by the full queues; a higher count at the end shows that it
    // resumed routing.
    const int routed = splitter->PacketsRouted();

    // The worker is waiting for queue space and not for commands, so the flush has to wake it
    // before it can take the seek.
    ASSERT_EQ(SeekTo(FilterSeeking(), 40'000'000), S_OK);
    EXPECT_EQ(splitter->Seeks().back(), 40'000'000);
    EXPECT_EQ(Flushes(kVideoPin), 1);
    EXPECT_EQ(Flushes(kAudioPin), 1);
    for (auto& sink : sinks) {
        sink->SetBlocking(false);
    }
    ASSERT_TRUE(WaitForEndOfStream());
    EXPECT_GT(splitter->PacketsRouted(), routed);
    for (auto& sink : sinks) {
        const std::vector<TestSinkEvent> events = sink->Events();
        // The interrupted cycle left a segment and possibly samples in the events. Matching the
        // start finds the new segment, and the sample search begins there so that older samples
        // cannot satisfy it.
        const auto segment = std::find_if(events.begin(), events.end(), [](const TestSinkEvent& e) {
            return e.kind == TestSinkEvent::kNewSegment && e.start == 40'000'000;
        });
        ASSERT_NE(segment, events.end());
        const auto sample = std::find_if(segment, events.end(), [](const TestSinkEvent& e) {
            return e.kind == TestSinkEvent::kSample;
        });
        ASSERT_NE(sample, events.end());
        EXPECT_TRUE(sample->discontinuity);
        // The new cycle begins at a keyframe at or before 40'000'000, so its first sample is at 0
        // or below in segment time.
        EXPECT_LE(sample->start, 0) << "the new segment's data, from its keyframe";
    }
}

TEST_F(SeekTest, StopWhileTheProducerAndTheDeliveriesAreBlockedEndsEveryThread) {
    Build(LargeScript(400, 32 * 1024));
    BlockProducerOnFullQueues();
    // The sinks are never unblocked in this test, so Stop has to free both the held deliveries and
    // the waiting producer on its own.
    EXPECT_EQ(splitter->Stop(), S_OK);
    EXPECT_FALSE(splitter->ThreadExists());
    for (int n = 0; splitter->OutputPin(n); ++n) {
        EXPECT_FALSE(splitter->OutputPin(n)->ThreadExists());
        // Packets still queued at the stop must be dropped, or they would be delivered in the next
        // run.
        EXPECT_EQ(splitter->OutputPin(n)->Queue().Count(), 0);
    }
    EXPECT_EQ(splitter->ResendParameterSets(), 1);
}

} // namespace
