// Seeks and state changes while the splitter delivers.
#include "splitter_fixture.h"
#include "tests/support/wait_until.h"

#include <random>
#include <thread>

namespace {

class StressTest : public SplitterFixture {};

// Hundreds of seeks through the filter and both pins, from two threads at once, mixed with
// Pause / Run / Stop cycles while packets flow; the sinks are sometimes slow. It must end
// without a deadlock, and every packet made must be delivered or destroyed.
TEST_F(StressTest, SeeksAndStateChangesDuringDelivery) {
    const long livePacketsBefore = CScriptedSplitter::LivePackets();
    Build(LargeScript(2000, 3000));
    std::mt19937 random(20261222);
    const auto randomTarget = [&] {
        return std::uniform_int_distribution<REFERENCE_TIME>(0, kScriptDuration)(random);
    };

    std::atomic<bool> done{false};
    // A second thread seeks through the audio pin the whole time.
    std::thread pinSeeker([&] {
        std::mt19937 own(7);
        auto seeking = PinSeeking(1);
        while (!done) {
            REFERENCE_TIME target =
                std::uniform_int_distribution<REFERENCE_TIME>(0, kScriptDuration)(own);
            seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr,
                                  AM_SEEKING_NoPositioning);
            std::this_thread::yield();
        }
    });

    for (int step = 0; step < 400; ++step) {
        switch (random() % 8) {
        case 0:
            ASSERT_EQ(Stop(), S_OK);
            break;
        case 1:
            ASSERT_EQ(Pause(), S_OK);
            break;
        case 2:
            for (auto& sink : sinks) {
                ASSERT_EQ(sink->Run(0), S_OK);
            }
            ASSERT_EQ(splitter->Run(0), S_OK);
            break;
        case 3:
            Sink(static_cast<int>(random() % 2)).SetBlocking(random() % 2 == 0);
            break;
        default:
            ASSERT_EQ(SeekTo(step % 2 ? FilterSeeking() : PinSeeking(0).Get(), randomTarget()),
                      S_OK);
            break;
        }
    }
    done = true;
    pinSeeker.join();
    for (auto& sink : sinks) {
        sink->SetBlocking(false);
    }
    ASSERT_EQ(Stop(), S_OK);

    // The last cycle still plays to its end.
    for (auto& sink : sinks) {
        sink->ClearEvents();
    }
    ASSERT_EQ(SeekTo(FilterSeeking(), 0), S_OK);
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitForEndOfStream());
    ASSERT_EQ(Stop(), S_OK);
    TearDown(); // releases the filter and its pins
    splitter.Reset();
    EXPECT_EQ(CScriptedSplitter::LivePackets(), livePacketsBefore);
}

} // namespace
