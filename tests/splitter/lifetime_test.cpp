// Destroying the splitter while running, while its producer waits, and across repeated runs.
#include "splitter_fixture.h"
#include "tests/support/wait_until.h"

#include <algorithm>
#include <thread>

namespace {

class LifetimeTest : public SplitterFixture {
protected:
    // Releases the test's references on a splitter that still runs; its destruction must end
    // the worker and the delivery threads first.
    void ReleaseRunningSplitter() {
        ASSERT_TRUE(splitter->IsActive());
        for (auto& sink : sinks) {
            sink->SetBlocking(false);
            ASSERT_EQ(sink->Stop(), S_OK);
            ASSERT_EQ(sink->InputPin()->Disconnect(), S_OK); // drops its reference on our pin
        }
        splitter.Reset();
    }
};

TEST_F(LifetimeTest, ARunningFilterWithConnectedOutputsStopsBeforeItIsDestroyed) {
    Build(DefaultScript());
    for (auto& sink : sinks) {
        ASSERT_EQ(sink->Run(0), S_OK);
    }
    ASSERT_EQ(splitter->Run(0), S_OK);
    ASSERT_TRUE(Sink(0).WaitForCount(TestSinkEvent::kSample, 1));
    ReleaseRunningSplitter();
}

TEST_F(LifetimeTest, AFilterDestroyedWhileItsProducerWaitsOnFullQueues) {
    Build(LargeScript(400, 32 * 1024));
    for (auto& sink : sinks) {
        sink->SetBlocking(true);
    }
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return Sink(0).BlockedReceives() == 1; }));
    ReleaseRunningSplitter();
}

TEST_F(LifetimeTest, ARunningFilterWithoutConnectedOutputs) {
    BuildUnconnected(DefaultScript());
    ASSERT_EQ(ConnectInput(), S_OK);
    ASSERT_EQ(splitter->Pause(), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return splitter->LoopsEnded() == 1; }));
    EXPECT_EQ(splitter->LastRouteResult(), S_FALSE) << "every packet was dropped";
    splitter.Reset();
}

TEST_F(LifetimeTest, AFilterThatCannotDemuxStillAnswersAndStops) {
    BuildUnconnected(DefaultScript());
    splitter->FailDemuxInit();
    ASSERT_EQ(ConnectInput(), S_OK);
    ConnectOutputs();
    ASSERT_EQ(Pause(), S_OK);
    EXPECT_EQ(SeekTo(FilterSeeking(), 10'000'000), S_OK);
    EXPECT_EQ(Stop(), S_OK);
    EXPECT_TRUE(splitter->Seeks().empty());
    for (auto& sink : sinks) {
        EXPECT_EQ(sink->CountOf(TestSinkEvent::kSample), 0);
        EXPECT_EQ(sink->CountOf(TestSinkEvent::kNewSegment), 0);
    }
}

TEST_F(LifetimeTest, RepeatedRunsAndStopsReuseTheSameGraph) {
    Build(DefaultScript());
    for (int run = 1; run <= 3; ++run) {
        ASSERT_EQ(Pause(), S_OK);
        ASSERT_TRUE(WaitForEndOfStream(run));
        ASSERT_EQ(Stop(), S_OK);
    }
    EXPECT_EQ(Sink(0).Samples().size(), 90u);
}

} // namespace

// A renderer may hold the sample it shows after its upstream filter has gone; the sample
// keeps its packet, and releasing it on the renderer's thread returns the packet to a pool
// that outlived the filter.
TEST_F(LifetimeTest, ASampleHeldDownstreamOutlivesTheFilter) {
    Build({{CScriptedSplitter::kVideoTrack, 0, 1, 3000, true},
           {CScriptedSplitter::kAudioTrack, 0, 1, 200, true}});
    ASSERT_TRUE(splitter->OutputPin(0)->LendsPackets());
    Sink(0).KeepSamples(true);
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitForEndOfStream());
    std::vector<ComPtr<IMediaSample>> kept = Sink(0).TakeKeptSamples();
    ASSERT_EQ(kept.size(), 1u);
    const std::vector<BYTE> expected = Sink(0).Samples()[0].data;
    ASSERT_EQ(Stop(), S_OK);
    for (auto& sink : sinks) {
        ASSERT_EQ(sink->InputPin()->Disconnect(), S_OK);
    }
    splitter.Reset();

    std::thread renderer([&] {
        BYTE* pointer = nullptr;
        ASSERT_EQ(kept[0]->GetPointer(&pointer), S_OK);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pointer));
        kept.clear();
    });
    renderer.join();
}
