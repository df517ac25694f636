// Flow between the producer and the delivery threads as queues empty and fill, and the
// time bound on what a dry stream admits.
#include "splitter_fixture.h"
#include "tests/support/wait_until.h"

#include "platform/sdk/media_guids.h"
#include "platform/win32/thread_handle.h"
#include "splitter/flow_control.h"

#include <vector>

namespace {

class FlowTest : public SplitterFixture {
protected:
    int DeliveryPriority(int pin) {
        return GetThreadPriority(splitter->OutputPin(pin)->GetThreadHandle());
    }
    LONG QueuedBytes() {
        return splitter->OutputPin(0)->Queue().ByteSize() +
               splitter->OutputPin(1)->Queue().ByteSize();
    }
    // Two video packets and a video sink that holds the first: the demux loop ends with a
    // nearly empty queue.
    void PlayIntoANearlyEmptyQueue() {
        Build({{CScriptedSplitter::kVideoTrack, 0, 1, 100, true},
               {CScriptedSplitter::kVideoTrack, 1, 2, 100, false}});
        Sink(0).SetBlocking(true);
        ASSERT_EQ(Pause(), S_OK);
        ASSERT_TRUE(WaitUntil([&] { return splitter->LoopsEnded() == 1; }));
    }
};

TEST_F(FlowTest, ANearlyEmptyQueueLowersEveryDeliveryThread) {
    ASSERT_NO_FATAL_FAILURE(PlayIntoANearlyEmptyQueue());
    EXPECT_EQ(DeliveryPriority(0), THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(DeliveryPriority(1), THREAD_PRIORITY_BELOW_NORMAL) << "every running thread";
}

// The worker's cycle starts at normal priority, and so do the delivery threads it lowered in
// the cycle before: a recorded priority that says normal must be true.
TEST_F(FlowTest, ASeekRaisesTheDeliveryThreadsThatTheCycleBeforeLowered) {
    ASSERT_NO_FATAL_FAILURE(PlayIntoANearlyEmptyQueue());
    ASSERT_EQ(DeliveryPriority(0), THREAD_PRIORITY_BELOW_NORMAL);
    const std::vector<HANDLE> threads{splitter->OutputPin(0)->GetThreadHandle(),
                                      splitter->OutputPin(1)->GetThreadHandle()};
    std::vector<int> atSeek; // written on the worker while the seek waits for it
    splitter->SetSeekObserver([&](REFERENCE_TIME) {
        for (HANDLE thread : threads) {
            atSeek.push_back(GetThreadPriority(thread));
        }
    });
    ASSERT_EQ(SeekTo(FilterSeeking(), 5'000), S_OK);
    splitter->SetSeekObserver(nullptr);
    EXPECT_EQ(atSeek, (std::vector<int>{THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_NORMAL}));
}

TEST_F(FlowTest, FullQueuesHoldTheProducerAndRaiseTheDeliveryThreadsAgain) {
    Build(LargeScript(400, 32 * 1024));
    for (auto& sink : sinks) {
        sink->SetBlocking(true);
    }
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return QueuedBytes() >= kAdmitBytes; }));
    const int routed = splitter->PacketsRouted();
    EXPECT_LT(routed, 400) << "held back far before the end of the script";
    EXPECT_EQ(DeliveryPriority(0), THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(DeliveryPriority(1), THREAD_PRIORITY_NORMAL);

    for (auto& sink : sinks) {
        sink->SetBlocking(false);
    }
    ASSERT_TRUE(WaitForEndOfStream());
    EXPECT_EQ(Sink(0).Samples().size(), 400u);
    EXPECT_EQ(Sink(1).Samples().size(), 400u);
}

// A script-command pin with nothing queued is sparse: it neither keeps the producer going
// nor keeps the delivery threads lowered once the video queue is full.
TEST_F(FlowTest, AnEmptyScriptCommandQueueIsNotRunningDry) {
    constexpr DWORD kScriptTrack = 18;
    Build(LargeScript(400, 32 * 1024),
          {{kScriptTrack, MEDIATYPE_ScriptCommand, WIDE("Script"), 0},
           {CScriptedSplitter::kVideoTrack, MEDIATYPE_Video, WIDE("Video"), 0}});
    Sink(1).SetBlocking(true);
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return QueuedBytes() >= kAdmitBytes; }))
        << "the video queue never filled";
    EXPECT_EQ(DeliveryPriority(0), THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(DeliveryPriority(1), THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(splitter->LoopsEnded(), 0) << "the producer was not held back";
}

// A consumer that waits for audio before it takes more video (a sync renderer, a muxer)
// while the file carries audio 8 s behind the video of the same time: the audio is dry
// and not quiet, so the video it waits behind is admitted until the worker reaches it,
// well past the 5 MiB the totals allow, although the video queue is never consumed.
TEST_F(FlowTest, DryAudioLaggingWithinTheBoundIsFedPastAVideoQueueThatIsNotConsumed) {
    constexpr REFERENCE_TIME kStep = 400'000; // 40 ms
    constexpr REFERENCE_TIME kLag = 80'000'000;
    constexpr int kFrames = 400; // 16 s
    std::vector<ScriptedPacket> packets;
    REFERENCE_TIME audioTime = 0;
    for (int k = 0; k < kFrames; ++k) {
        const REFERENCE_TIME time = k * kStep;
        packets.push_back({CScriptedSplitter::kVideoTrack, time, time + 1, 32 * 1024, true});
        for (; audioTime + kLag <= time; audioTime += kStep) {
            packets.push_back(
                {CScriptedSplitter::kAudioTrack, audioTime, audioTime + 1, 350, true});
        }
    }
    Build(packets);
    Sink(0).SetBlocking(true);
    ASSERT_EQ(Pause(), S_OK);
    EXPECT_TRUE(Sink(1).WaitFor([](const std::vector<TestSinkEvent>& events) {
        for (const TestSinkEvent& event : events) {
            if (event.kind == TestSinkEvent::kSample && event.start >= 10'000'000) {
                return true;
            }
        }
        return false;
    })) << "the audio a second in never came";
    EXPECT_GT(splitter->OutputPin(0)->Queue().ByteSize(), kAdmitBytes);

    Sink(0).SetBlocking(false);
    ASSERT_TRUE(WaitForEndOfStream());
    EXPECT_EQ(Sink(0).Samples().size(), static_cast<std::size_t>(kFrames));
}

} // namespace
