// Samples and stream events from a base output pin to a base input pin.
#include "base_test_filters.h"

#include "platform/baseclasses/media_sample.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace {

using namespace base_test;

// An empty start means a sample without times. A start without a stop is a separate case that the
// receiver is told about.
struct Outgoing {
    std::vector<BYTE> data;
    std::optional<REFERENCE_TIME> start;
    std::optional<REFERENCE_TIME> stop;
    bool syncPoint;
    bool discontinuity;
    bool preroll;
};

// Fills a delivery buffer the way a splitter output pin does and delivers it.
HRESULT Send(TestOutputPin& pin, const Outgoing& what) {
    ComPtr<IMediaSample> sample;
    // With no flags this waits for a free buffer while the allocator is committed. Once it is
    // decommitted the call fails, and Send passes that error on.
    HRESULT hr = pin.GetDeliveryBuffer(sample.Receive(), nullptr, nullptr, 0);
    if (FAILED(hr)) {
        return hr;
    }
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes. The data has to fit into the pin's bufferSize.
    if (!what.data.empty()) {
        std::memcpy(buffer, what.data.data(), what.data.size());
    }
    // Buffers are reused, so length, times and flags are written for each sample, even when empty
    // or false. Otherwise values from an earlier use could arrive with this one.
    sample->SetActualDataLength(static_cast<LONG>(what.data.size()));
    REFERENCE_TIME start = what.start.value_or(0);
    REFERENCE_TIME stop = what.stop.value_or(0);
    // A null start clears the times. A null stop beside a valid start sets the start alone.
    sample->SetTime(what.start ? &start : nullptr, what.stop ? &stop : nullptr);
    sample->SetSyncPoint(what.syncPoint);
    sample->SetDiscontinuity(what.discontinuity);
    sample->SetPreroll(what.preroll);
    return pin.Deliver(sample.Get());
}

class BaseSampleFlowTest : public ConnectedPair {
protected:
    void SetUp() override {
        ConnectedPair::SetUp();
        // The sink goes first so that its pin already takes samples when the source becomes able
        // to deliver. A stopped input pin answers VFW_E_WRONG_STATE.
        ASSERT_EQ(sink->Pause(), S_OK);
        ASSERT_EQ(source->Pause(), S_OK);
    }
};

TEST_F(BaseSampleFlowTest, SamplesArriveWithTheirDataTimesAndFlags) {
    // The cases cover both times set, a negative start with a stop of 0, a start without a stop,
    // and no data or times at all. A stop of 0 is a real time and must not be read as unset.
    const Outgoing sent[] = {
        {{1, 2, 3}, 100, 200, true, true, false},
        {{4}, -50, 0, false, false, true},
        {{5, 6}, 300, std::nullopt, false, false, false},
        {{}, std::nullopt, std::nullopt, true, false, false},
    };
    // More samples than buffers: each comes back to the allocator after Receive.
    for (const Outgoing& what : sent) {
        ASSERT_EQ(Send(Out(), what), S_OK);
    }

    const std::vector<ReceivedSample> received = In().Received();
    ASSERT_EQ(received.size(), std::size(sent));
    for (std::size_t i = 0; i < received.size(); ++i) {
        SCOPED_TRACE(i);
        const Outgoing& what = sent[i];
        const ReceivedSample& got = received[i];
        EXPECT_EQ(got.data, what.data);
        if (!what.start) {
            EXPECT_EQ(got.timeResult, VFW_E_SAMPLE_TIME_NOT_SET);
        } else if (!what.stop) {
            // GetTime makes up a stop one unit after the start, so the start of 300 arrives with a
            // stop of 301. The special success code tells the receiver that this stop was not
            // sent.
            EXPECT_EQ(got.timeResult, VFW_S_NO_STOP_TIME);
            EXPECT_EQ(got.start, *what.start);
            EXPECT_EQ(got.stop, *what.start + 1);
        } else {
            EXPECT_EQ(got.timeResult, S_OK);
            EXPECT_EQ(got.start, *what.start);
            EXPECT_EQ(got.stop, *what.stop);
        }
        EXPECT_EQ(got.syncPoint, what.syncPoint);
        EXPECT_EQ(got.discontinuity, what.discontinuity);
        EXPECT_EQ(got.preroll, what.preroll);
    }
}

// Each Deliver call on the output pin ends up as the matching call on the input pin, whose stored
// state is read back here.
TEST_F(BaseSampleFlowTest, StreamEventsReachTheInputPin) {
    EXPECT_EQ(Out().DeliverNewSegment(10, 20, 2.0), S_OK);
    EXPECT_EQ(In().CurrentStartTime(), 10);
    EXPECT_EQ(In().CurrentStopTime(), 20);
    EXPECT_EQ(In().CurrentRate(), 2.0);

    EXPECT_EQ(Out().DeliverBeginFlush(), S_OK);
    EXPECT_TRUE(In().IsFlushing());
    // S_FALSE is the pin's answer, not a failed buffer request. TestInputPin records a sample only
    // after S_OK, so just the {2} sent after the flush is counted below.
    EXPECT_EQ(Send(Out(), {{1}, 0, 1, false, false, false}), S_FALSE) << "refused while flushing";
    EXPECT_EQ(Out().DeliverEndFlush(), S_OK);
    EXPECT_EQ(Send(Out(), {{2}, 0, 1, false, false, false}), S_OK);
    EXPECT_EQ(In().Received().size(), 1u);

    EXPECT_EQ(Out().DeliverEndOfStream(), S_OK);
    EXPECT_EQ(In().endOfStreamCount, 1);

    // Stream control goes downstream only.
    EXPECT_EQ(Out().EndOfStream(), E_UNEXPECTED);
    EXPECT_EQ(Out().BeginFlush(), E_UNEXPECTED);
    EXPECT_EQ(Out().EndFlush(), E_UNEXPECTED);
}

TEST_F(BaseSampleFlowTest, StoppedInputPinRefusesSamples) {
    // The sink stops first, as a graph stops its renderers first; its Inactive decommits
    // the shared allocator, so new buffers are refused as well.
    ASSERT_EQ(sink->Stop(), S_OK);
    ComPtr<IMediaSample> sample;
    EXPECT_EQ(Out().GetDeliveryBuffer(sample.Receive(), nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    // Committing by hand makes a sample available, so the refusal that follows is due to the
    // stopped pin and not to a missing buffer.
    ASSERT_EQ(Out().Allocator()->Commit(), S_OK);
    ASSERT_EQ(Out().GetDeliveryBuffer(sample.Receive(), nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(Out().Deliver(sample.Get()), VFW_E_WRONG_STATE);
    EXPECT_TRUE(In().Received().empty());

    IMediaSample* samples[] = {sample.Get(), sample.Get()};
    // Starts at -1 so that 0 proves the pin wrote it: the first sample was refused and the second
    // was not tried.
    LONG processed = -1;
    EXPECT_EQ(In().ReceiveMultiple(samples, 2, &processed), VFW_E_WRONG_STATE);
    EXPECT_EQ(processed, 0);
}

using BaseSampleFlowUnconnectedTest = BaseClassesTest;

// Without a connection there is neither an allocator nor a peer, and the error tells which of the
// two a call needed first.
TEST_F(BaseSampleFlowUnconnectedTest, UnconnectedOutputPinDeliversNothing) {
    auto source = Hold(new TestSourceFilter());
    TestOutputPin& pin = source->Out();
    ComPtr<IMediaSample> sample;
    EXPECT_EQ(pin.GetDeliveryBuffer(sample.Receive(), nullptr, nullptr, 0), VFW_E_NO_ALLOCATOR);
    // A null sample is enough here, because the missing connection is noticed before the sample is
    // used.
    EXPECT_EQ(pin.Deliver(nullptr), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(pin.DeliverEndOfStream(), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(pin.DeliverBeginFlush(), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(pin.DeliverEndFlush(), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(pin.DeliverNewSegment(0, 1, 1.0), VFW_E_NOT_CONNECTED);
    // Active has no allocator to commit and fails, which is why a filter's Pause has to pass over
    // unconnected pins.
    EXPECT_EQ(pin.Active(), VFW_E_NO_ALLOCATOR);
}

} // namespace
