// Stopping while downstream keeps the samples it was given across the flush and the stop:
// the delivery thread waiting for a free sample must let the stop finish, on both paths.
#include "splitter_fixture.h"
#include "tests/support/wait_until.h"

#include <future>

namespace {

class HeldSampleStopTest : public SplitterFixture {};

TEST_F(HeldSampleStopTest, StopEndsADeliveryThreadWaitingForASample) {
    for (const bool insisting : {false, true}) {
        SCOPED_TRACE(insisting ? "downstream insists on its allocator" : "packets lent");
        sinksInsistOnOwnAllocator = insisting;
        Build(DefaultScript()); // one buffer per pin
        ASSERT_EQ(splitter->OutputPin(0)->LendsPackets(), !insisting);
        Sink(0).KeepSamples(true);
        ASSERT_EQ(Pause(), S_OK);
        // The first sample is kept; the second has no free sample to go into.
        ASSERT_TRUE(Sink(0).WaitForCount(TestSinkEvent::kSample, 1));

        std::future<HRESULT> stopped = std::async(std::launch::async, [this] { return Stop(); });
        const bool finished = stopped.wait_for(kGenerousWait) == std::future_status::ready;
        EXPECT_TRUE(finished) << "the stop waits for a sample that never comes back";
        if (!finished) {
            Sink(0).TakeKeptSamples(); // frees the waiting thread so that the test can end
        }
        EXPECT_EQ(stopped.get(), S_OK);
        EXPECT_EQ(Sink(0).CountOf(TestSinkEvent::kSample), 1);
        Sink(0).TakeKeptSamples();
        TearDown();
    }
}

} // namespace
