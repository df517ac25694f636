// Flow between the producer and the delivery threads as queues empty and fill.
#include "splitter_fixture.h"
#include "tests/support/wait_until.h"

#include "platform/win32/thread_handle.h"
#include "splitter/flow_control.h"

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
};

TEST_F(FlowTest, ANearlyEmptyQueueLowersEveryDeliveryThread) {
    Build({{CScriptedSplitter::kVideoTrack, 0, 1, 100, true},
           {CScriptedSplitter::kVideoTrack, 1, 2, 100, false}});
    Sink(0).SetBlocking(true);
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return splitter->LoopsEnded() == 1; }));
    EXPECT_EQ(DeliveryPriority(0), THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(DeliveryPriority(1), THREAD_PRIORITY_BELOW_NORMAL) << "every running thread";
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

} // namespace
