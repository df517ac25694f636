// The seek hand-shake between the seeking thread and the worker: who waits for whom.
#include "splitter_fixture.h"
#include "tests/support/wait_until.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr int kVideoPin = 0;
constexpr int kAudioPin = 1;
constexpr REFERENCE_TIME kTarget = 20'200'000;

class SeekHandshakeTest : public SplitterFixture {
protected:
    int CountOnEverySink(TestSinkEvent::Kind kind) {
        int total = 0;
        for (auto& sink : sinks) {
            total += sink->CountOf(kind);
        }
        return total;
    }
};

// While the worker positions, the seek's command must still be unanswered: the seeking
// thread is then still inside SetPositions, and no pin's flush has ended.
TEST_F(SeekHandshakeTest, SetPositionsReturnsOnlyAfterTheWorkerPositionedTheReader) {
    Build(DefaultScript());
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitForEndOfStream()) << "the first cycle did not end";
    std::atomic<bool> commandUnanswered{false};
    std::atomic<int> endFlushesWhilePositioning{-1};
    splitter->SetSeekObserver([&](REFERENCE_TIME) {
        commandUnanswered = splitter->CheckRequest(nullptr) != FALSE;
        endFlushesWhilePositioning = CountOnEverySink(TestSinkEvent::kEndFlush);
    });

    ASSERT_EQ(SeekTo(FilterSeeking(), kTarget), S_OK);
    const std::vector<REFERENCE_TIME> seeksOnReturn = splitter->Seeks();
    splitter->SetSeekObserver(nullptr);
    ASSERT_EQ(seeksOnReturn.size(), 2u) << "SetPositions returned before the worker positioned";
    EXPECT_EQ(seeksOnReturn.back(), kTarget);
    EXPECT_TRUE(commandUnanswered) << "the worker answered the seek before it positioned";
    EXPECT_EQ(endFlushesWhilePositioning, 0) << "a flush ended while the worker positioned";

    // The segment is announced before the demux loop runs, and only once every flush ended.
    ASSERT_TRUE(WaitUntil([this] { return splitter->LoopsEnded() == 2; }))
        << "the cycle of the seek did not end";
    for (auto& sink : sinks) {
        const std::vector<TestSinkEvent> events = sink->Events();
        EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const TestSinkEvent& e) {
            return e.kind == TestSinkEvent::kNewSegment && e.start == kTarget;
        })) << "the cycle of the seek announced no segment";
    }
}

// The first cycle is still announcing its segment, pin by pin, when a seek begins to flush:
// the pins it has not reached yet get no segment of the old cycle.
TEST_F(SeekHandshakeTest, NoSegmentIsAnnouncedOnceTheSeekBeganToFlush) {
    Build(DefaultScript());
    Sink(kVideoPin).SetEventHook([this](TestSinkEvent::Kind kind) {
        if (kind == TestSinkEvent::kNewSegment) {
            // Worker thread: the announcement goes on only once the flush has begun.
            EXPECT_TRUE(Sink(kVideoPin).WaitForCount(TestSinkEvent::kBeginFlush, 1))
                << "the seek did not begin to flush";
        } else if (kind == TestSinkEvent::kBeginFlush) {
            // Seeking thread: the audio pin is flushed only after the old cycle has ended.
            EXPECT_TRUE(WaitUntil([this] { return splitter->LoopsEnded() >= 1; }))
                << "the cycle interrupted by the flush did not end";
        }
    });
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(Sink(kVideoPin).WaitForCount(TestSinkEvent::kNewSegment, 1))
        << "the first cycle announced no segment";

    ASSERT_EQ(SeekTo(FilterSeeking(), kTarget), S_OK);
    Sink(kVideoPin).SetEventHook(nullptr);
    ASSERT_TRUE(WaitForEndOfStream()) << "the cycle of the seek did not end";
    const std::vector<TestSinkEvent> audio = Sink(kAudioPin).Events();
    ASSERT_FALSE(audio.empty());
    EXPECT_EQ(audio.front().kind, TestSinkEvent::kBeginFlush)
        << "the audio pin was announced a segment while the filter flushed";
    EXPECT_EQ(First(audio, TestSinkEvent::kNewSegment).start, kTarget);
}

// A command sent to the worker without the flush that a seek or a stop puts before it, so
// that the queues keep whatever the worker adds while the command is pending.
TEST_F(SeekHandshakeTest, NoEndOfStreamIsQueuedWhileACommandIsPending) {
    Build(DefaultScript());
    for (auto& sink : sinks) {
        sink->SetBlocking(true); // each delivery thread holds its first packet
    }
    splitter->SetLoopEndObserver([this] {
        EXPECT_TRUE(WaitUntil([this] { return splitter->CheckRequest(nullptr) != FALSE; }))
            << "no command reached the worker";
    });
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitUntil([this] { return splitter->PacketsRouted() == 60; }))
        << "the script was not routed to its end";

    EXPECT_EQ(splitter->CallWorker(CMD_EXIT), 0u);
    for (int pin = 0; pin < 2; ++pin) {
        SCOPED_TRACE(::testing::Message() << "pin " << pin);
        ASSERT_TRUE(WaitUntil([&] { return Sink(pin).BlockedReceives() == 1; }))
            << "the delivery thread did not take its first packet";
        EXPECT_EQ(splitter->OutputPin(pin)->Queue().Count(), 29)
            << "the packets after the held one, and no end-of-stream marker";
    }
}

} // namespace
