// Stop's flush: the delivery threads end before downstream's flush ends, so a sample taken
// before the stop can neither reach downstream after it nor hold the stop.
#include "splitter_fixture.h"
#include "tests/support/wait_until.h"

#include <atomic>
#include <future>

namespace {

class StopFlushTest : public SplitterFixture {};

// A Receive is on its way when Stop begins: it passes into the sink only once the stop's
// flush is under way (and downstream would otherwise block it until it is stopped itself).
TEST_F(StopFlushTest, AReceiveUnderWayWhenStopBeginsEndsInsideTheFlush) {
    Build(LargeScript(200, 1000));
    CBaseSplitterOutputPin* pin = splitter->OutputPin(0);
    std::atomic<bool> threadAtEndFlush{true};
    Sink(0).SetEventHook([&](TestSinkEvent::Kind kind) {
        if (kind == TestSinkEvent::kEndFlush) {
            threadAtEndFlush = pin->ThreadExists() != FALSE;
            Sink(0).HoldAtEntry(false); // lets a thread still held go, so that the test ends
        }
    });
    Sink(0).HoldAtEntry(true);
    Sink(0).SetBlocking(true);
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return Sink(0).HeldAtEntry() == 1; }));
    const int samplesBefore = Sink(0).CountOf(TestSinkEvent::kSample);

    std::future<HRESULT> stopped = std::async(std::launch::async, [this] { return Stop(); });
    // Once the worker has gone, the stop ends the delivery threads (or, were the order
    // wrong, ends the flush first: the hook then lets the held Receive go after it).
    ASSERT_TRUE(WaitUntil([&] {
        return Sink(0).CountOf(TestSinkEvent::kBeginFlush) == 1 && !splitter->ThreadExists();
    }));
    Sink(0).HoldAtEntry(false);
    const bool finished = stopped.wait_for(kGenerousWait) == std::future_status::ready;
    EXPECT_TRUE(finished) << "the stop waits for a Receive that downstream blocks";
    if (!finished) {
        Sink(0).SetBlocking(false);
    }
    EXPECT_EQ(stopped.get(), S_OK);
    EXPECT_FALSE(threadAtEndFlush) << "downstream's flush ended while delivery still ran";
    EXPECT_EQ(Sink(0).CountOf(TestSinkEvent::kSample), samplesBefore);
    Sink(0).SetEventHook(nullptr);
}

} // namespace
