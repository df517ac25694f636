// The host's sink filter: samples, segments, flushes and end of stream while paused or running.
#include "platform/graph/filter_graph.h"
#include "platform/sink/sink_filter.h"
#include "tests/platform/graph/graph_test_filters.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

namespace {

using graphtest::kPatience;
using graphtest::kPatienceMs;
using graphtest::OutgoingSample;
using graphtest::PushSource;
using graphtest::RecordedEvent;
using graphtest::Untimed;

// A push source connected to a sink in a graph.
class SinkFilterTest : public graphtest::LeakCheckedTest {
protected:
    // Both filters join the graph before ConnectDirect, which connects only pins of filters in the
    // graph. A failed ASSERT here makes GoogleTest skip the test body, so the tests can use graph
    // and sink without checking them.
    void SetUp() override {
        ASSERT_EQ(CFilterGraph::Create(graph), S_OK);
        ASSERT_EQ(CSinkFilter::Create(sink, recorder.Callback()), S_OK);
        ASSERT_EQ(graph->AddFilter(source.Get(), WIDE("source")), S_OK);
        ASSERT_EQ(graph->AddFilter(sink.Get(), WIDE("sink")), S_OK);
        ASSERT_EQ(graph->ConnectDirect(&source->Out(), &sink->InputPin(), nullptr), S_OK);
    }

    // Sends on another thread, as an upstream streaming thread does.
    std::future<HRESULT> SendAsync(OutgoingSample outgoing) {
        // The sample is moved into the task, so it does not depend on the caller's frame. The
        // future of std::async waits for its thread when destroyed, so a delivery that stays
        // blocked would hang the test.
        return std::async(std::launch::async, [this, outgoing = std::move(outgoing)] {
            return source->Out().Send(outgoing);
        });
    }

    // Lets a held or delayed delivery go when a test ends early, before its future waits.
    struct Unblock {
        SinkFilterTest& test;
        // Hold and delay are both lifted before the stop, so that whichever of them a test has
        // used cannot keep a delivery waiting.
        ~Unblock() {
            test.sink->SetHoldReceive(false);
            test.sink->SetReceiveDelay(std::chrono::milliseconds(0));
            test.graph->Stop();
        }
    };

    // Reduces the recording to its event kinds, so that a test can compare the whole order of
    // calls in one expectation.
    std::vector<SinkEventKind> Kinds() const {
        std::vector<SinkEventKind> kinds;
        for (const RecordedEvent& event : recorder.Events()) {
            kinds.push_back(event.kind);
        }
        return kinds;
    }

    graphtest::SinkRecorder recorder; // outlives the sink
    ComPtr<CFilterGraph> graph;
    ComPtr<PushSource> source = PushSource::Create();
    ComPtr<CSinkFilter> sink;
};

// The system's filter graph counts as renderers, whose EC_COMPLETE it waits for, the filters
// that say so here; without it a graph of the runtime never completes.
TEST_F(SinkFilterTest, SaysItIsARendererThroughItsMiscFlags) {
    ComPtr<IAMFilterMiscFlags> flags;
    ASSERT_EQ(ComPtr<IBaseFilter>(sink.Get()).As(IID_IAMFilterMiscFlags, flags), S_OK);
    EXPECT_EQ(flags->GetMiscFlags(), static_cast<ULONG>(AM_FILTER_MISC_FLAGS_IS_RENDERER));
    ComPtr<IBaseFilter> back;
    // Asking the flags interface for IBaseFilter has to lead back to the same pointer: COM needs
    // the way between two interfaces of an object to work in both directions.
    ASSERT_EQ(flags.As(IID_IBaseFilter, back), S_OK);
    EXPECT_EQ(back.Get(), static_cast<IBaseFilter*>(sink.Get()));
}

TEST_F(SinkFilterTest, SamplesArriveWithTheirTimesFlagsAndPayload) {
    // The samples cover both times, a start without a stop, no times at all, and an empty payload
    // with negative times and all three flags set.
    const std::vector<OutgoingSample> sent = {
        {{1, 2, 3}, 10'000, 20'000, true, false, false},
        {{4}, 20'000, std::nullopt, false, true, false},
        {{5, 6}, std::nullopt, std::nullopt, false, false, false},
        {{}, -4'000'000, -3'000'000, true, true, true},
    };
    ASSERT_EQ(graph->Run(), S_OK);
    for (const OutgoingSample& outgoing : sent) {
        ASSERT_EQ(source->Out().Send(outgoing), S_OK);
    }
    // Without the end of stream there would be no completion to wait for below, and the wait would
    // run into its limit.
    ASSERT_EQ(source->Out().DeliverEndOfStream(), S_OK);

    LONG code = 0;
    ASSERT_EQ(graph->WaitForCompletion(kPatienceMs, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    const std::vector<RecordedEvent> samples = recorder.Samples();
    ASSERT_EQ(samples.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const OutgoingSample& outgoing = sent[i];
        const RecordedEvent& got = samples[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(got.payload, outgoing.payload);
        EXPECT_EQ(got.actualLength, static_cast<LONG>(outgoing.payload.size()));
        EXPECT_EQ(got.hasStart, outgoing.start.has_value());
        EXPECT_EQ(got.hasStop, outgoing.stop.has_value());
        // A missing time is recorded as 0, which is also a valid time, so the has flags checked
        // above are what tells the two apart.
        EXPECT_EQ(got.start, outgoing.start.value_or(0));
        EXPECT_EQ(got.stop, outgoing.stop.value_or(0));
        EXPECT_EQ(got.syncPoint, outgoing.syncPoint);
        EXPECT_EQ(got.discontinuity, outgoing.discontinuity);
        EXPECT_EQ(got.preroll, outgoing.preroll);
    }
    EXPECT_EQ(Kinds().back(), SinkEventKind::kEndOfStream);
    ASSERT_EQ(graph->Stop(), S_OK);
}

// The refused sample and the refused end of stream must leave no trace: the expected list holds
// one sample and one end of stream, both sent after the flush ended.
TEST_F(SinkFilterTest, SegmentsFlushesAndEndOfStreamReachTheCallbackInOrder) {
    ASSERT_EQ(graph->Pause(), S_OK);
    ASSERT_EQ(source->Out().DeliverNewSegment(10, 20, 1.5), S_OK);
    ASSERT_EQ(source->Out().DeliverBeginFlush(), S_OK);
    EXPECT_EQ(source->Out().Send(Untimed({1})), S_FALSE); // refused while flushing
    EXPECT_EQ(source->Out().DeliverEndOfStream(), S_FALSE);
    ASSERT_EQ(source->Out().DeliverEndFlush(), S_OK);
    ASSERT_EQ(source->Out().Send(Untimed({2})), S_OK);
    ASSERT_EQ(source->Out().DeliverEndOfStream(), S_OK);

    const std::vector<SinkEventKind> expected = {
        SinkEventKind::kNewSegment, SinkEventKind::kBeginFlush, SinkEventKind::kEndFlush,
        SinkEventKind::kSample, SinkEventKind::kEndOfStream};
    EXPECT_EQ(Kinds(), expected);
    const RecordedEvent segment = recorder.Events().front();
    EXPECT_EQ(segment.segmentStart, 10);
    EXPECT_EQ(segment.segmentStop, 20);
    EXPECT_EQ(segment.rate, 1.5);
    ASSERT_EQ(graph->Stop(), S_OK);
    // A stopped sink answers with a failure, unlike a flushing one, whose S_FALSE is a success
    // code.
    EXPECT_EQ(source->Out().DeliverEndOfStream(), VFW_E_WRONG_STATE);
}

// The sink takes the end of stream while paused but holds its completion back; running the graph
// then posts it exactly once.
TEST_F(SinkFilterTest, EndOfStreamWhilePausedCompletesWhenTheGraphRuns) {
    ASSERT_EQ(graph->Pause(), S_OK);
    ASSERT_EQ(source->Out().DeliverEndOfStream(), S_OK);
    LONG code = -1;
    // Waiting is refused outright because the graph is not running; this is not a timeout, which
    // would give E_ABORT.
    EXPECT_EQ(graph->WaitForCompletion(0, &code), VFW_E_WRONG_STATE);
    EXPECT_TRUE(graph->RecordedEvents().empty());

    ASSERT_EQ(graph->Run(), S_OK);
    ASSERT_EQ(graph->WaitForCompletion(kPatienceMs, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    const std::vector<GraphEvent> posted = graph->RecordedEvents();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].code, EC_COMPLETE);
    EXPECT_EQ(posted[0].param1, S_OK);
    // The event names its sender by its IBaseFilter pointer. The cast to that interface matters,
    // since the address of a base inside an object can differ from that of the object.
    EXPECT_EQ(posted[0].param2, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(sink.Get())));
    ASSERT_EQ(graph->Stop(), S_OK);
}

// A flush discards what was queued before it, the pending end of stream included, so running
// afterwards must not complete the graph.
TEST_F(SinkFilterTest, FlushWithdrawsAnEndOfStreamHeldBackWhilePaused) {
    ASSERT_EQ(graph->Pause(), S_OK);
    ASSERT_EQ(source->Out().DeliverEndOfStream(), S_OK);
    ASSERT_EQ(source->Out().DeliverBeginFlush(), S_OK);
    ASSERT_EQ(source->Out().DeliverEndFlush(), S_OK);
    ASSERT_EQ(graph->Run(), S_OK);
    // Starts at -1 to show that the wait writes 0 when it times out. With a limit of 0 it only
    // polls, and E_ABORT means that no completion has arrived.
    LONG code = -1;
    EXPECT_EQ(graph->WaitForCompletion(0, &code), E_ABORT);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(graph->Stop(), S_OK);
}

TEST_F(SinkFilterTest, HeldReceiveIsReleasedByABeginFlush) {
    // Set before the graph runs and before the sender starts, so the first sample is certain to be
    // caught.
    sink->SetHoldReceive(true);
    ASSERT_EQ(graph->Run(), S_OK);
    auto delivery = SendAsync(Untimed({7}));
    // Declared after delivery and so destroyed before it: when an ASSERT returns early, the
    // receive is let go before the future's destructor waits for the thread.
    const Unblock unblock{*this};
    // Makes sure the sample is inside the sink before the flush starts; otherwise the flush might
    // only refuse it at the door and the release would go untested.
    ASSERT_TRUE(sink->WaitForHeldReceive(kPatience));
    EXPECT_EQ(delivery.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

    ASSERT_EQ(source->Out().DeliverBeginFlush(), S_OK);
    ASSERT_EQ(delivery.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(delivery.get(), S_FALSE);
    // Has to come before the next send, which would be refused with S_FALSE while the flush lasts.
    ASSERT_EQ(source->Out().DeliverEndFlush(), S_OK);
    EXPECT_TRUE(recorder.Samples().empty());

    // Lifting the hold lets the next sample through.
    sink->SetHoldReceive(false);
    EXPECT_EQ(source->Out().Send(Untimed({8})), S_OK);
    ASSERT_EQ(recorder.Samples().size(), 1u);
    EXPECT_EQ(recorder.Samples()[0].payload, std::vector<BYTE>{8});
    ASSERT_EQ(graph->Stop(), S_OK);
}

// The same held sample as in the flush test, but a stop releases it with VFW_E_WRONG_STATE, so the
// sender can tell the end of streaming from a flush. In both cases the callback never sees the
// sample.
TEST_F(SinkFilterTest, HeldReceiveIsReleasedWhenTheGraphStops) {
    sink->SetHoldReceive(true);
    ASSERT_EQ(graph->Run(), S_OK);
    auto delivery = SendAsync(Untimed({7}));
    const Unblock unblock{*this};
    ASSERT_TRUE(sink->WaitForHeldReceive(kPatience));

    ASSERT_EQ(graph->Stop(), S_OK);
    ASSERT_EQ(delivery.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(delivery.get(), VFW_E_WRONG_STATE);
    EXPECT_TRUE(recorder.Samples().empty());
}

TEST_F(SinkFilterTest, DelayedReceiveIsCutShortByAFlush) {
    // An hour is far beyond the patience of the test, so the delivery can be ready in time only if
    // the flush interrupts the delay.
    sink->SetReceiveDelay(std::chrono::hours(1));
    ASSERT_EQ(graph->Run(), S_OK);
    auto delivery = SendAsync(Untimed({7}));
    const Unblock unblock{*this};
    // No wait for the sample to arrive is needed: whether it is already delayed or comes after the
    // flush began, the answer is S_FALSE, because the flush ends only once the delivery has
    // returned.
    ASSERT_EQ(source->Out().DeliverBeginFlush(), S_OK);
    ASSERT_EQ(delivery.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(delivery.get(), S_FALSE);
    ASSERT_EQ(source->Out().DeliverEndFlush(), S_OK);

    // A short delay that runs its course must still deliver the sample, so the earlier S_FALSE
    // came from the flush and not from the delay itself.
    sink->SetReceiveDelay(std::chrono::milliseconds(1));
    EXPECT_EQ(source->Out().Send(Untimed({8})), S_OK);
    EXPECT_EQ(recorder.Samples().size(), 1u);
    ASSERT_EQ(graph->Stop(), S_OK);
}

// Times are in units of 100 ns; the stop lies one unit after the start, just enough to make the
// sample a timed one.
OutgoingSample TimedAt(REFERENCE_TIME start) {
    OutgoingSample outgoing = Untimed({1});
    outgoing.start = start;
    outgoing.stop = start + 1;
    return outgoing;
}

TEST_F(SinkFilterTest, APacedSinkWaitsForASamplesTimeUntilAFlushOrAStop) {
    sink->SetPacing(1.0);
    ASSERT_EQ(graph->Run(), S_OK);
    const Unblock unblock{*this};
    // Due at once: no time, preroll, time 0.
    EXPECT_EQ(source->Out().Send(Untimed({7})), S_OK);
    EXPECT_EQ(source->Out().Send(TimedAt(-10'000'000)), S_OK);
    EXPECT_EQ(source->Out().Send(TimedAt(0)), S_OK);
    EXPECT_EQ(recorder.Samples().size(), 3u);

    // 36,000,000,000 units of 100 ns are 3,600 seconds, so at rate 1.0 the sample cannot come due
    // during the test.
    const REFERENCE_TIME anHour = 36'000'000'000;
    auto flushed = SendAsync(TimedAt(anHour));
    // Staying unfinished for 20 ms shows the sink waiting. Should the sending thread start late,
    // the flush below still refuses the sample with the same S_FALSE.
    EXPECT_EQ(flushed.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    ASSERT_EQ(source->Out().DeliverBeginFlush(), S_OK);
    ASSERT_EQ(flushed.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(flushed.get(), S_FALSE);
    ASSERT_EQ(source->Out().DeliverEndFlush(), S_OK);

    // After the flush the sink must wait again, this time until the stop, which gives the sender a
    // different result.
    auto stopped = SendAsync(TimedAt(anHour));
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    ASSERT_EQ(graph->Stop(), S_OK);
    ASSERT_EQ(stopped.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(stopped.get(), VFW_E_WRONG_STATE);
    // Still the three samples that were due at once: neither of the interrupted ones reached the
    // callback.
    EXPECT_EQ(recorder.Samples().size(), 3u);
}

// Stream time stands while the graph is paused, so even a sample due almost at once has to wait
// for the run.
TEST_F(SinkFilterTest, APacedSinkHoldsTimedSamplesWhilePausedAndTakesThemWhenItRuns) {
    sink->SetPacing(1'000'000.0); // a second of samples in a microsecond
    ASSERT_EQ(graph->Pause(), S_OK);
    const Unblock unblock{*this};
    // The start is 10,000,000 units, one second of sample time; divided by the rate of 1,000,000
    // it comes due one microsecond after the run.
    auto delivery = SendAsync(TimedAt(10'000'000));
    EXPECT_EQ(delivery.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    ASSERT_EQ(graph->Run(), S_OK);
    ASSERT_EQ(delivery.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(delivery.get(), S_OK);
    EXPECT_EQ(recorder.Samples().size(), 1u);
    ASSERT_EQ(graph->Stop(), S_OK);
}

TEST_F(SinkFilterTest, FailingReceiveReturnsTheChosenFailureToTheSender) {
    // The count is of samples still accepted: 1 and 2 pass, and the failure then persists, as both
    // 3 and 4 show.
    sink->FailReceiveAfter(2, VFW_E_SAMPLE_REJECTED);
    ASSERT_EQ(graph->Run(), S_OK);
    EXPECT_EQ(source->Out().Send(Untimed({1})), S_OK);
    EXPECT_EQ(source->Out().Send(Untimed({2})), S_OK);
    EXPECT_EQ(source->Out().Send(Untimed({3})), VFW_E_SAMPLE_REJECTED);
    EXPECT_EQ(source->Out().Send(Untimed({4})), VFW_E_SAMPLE_REJECTED);
    EXPECT_EQ(recorder.Samples().size(), 2u);
    ASSERT_EQ(graph->Stop(), S_OK);
}

TEST_F(SinkFilterTest, CallbackThatThrowsFailsTheReceiveInstead) {
    // Replaces the recorder's callback. The exception must end inside the sink and become an
    // HRESULT, since the sender calls through an interface that reports failures only by return
    // value.
    sink->SetCallback([](const SinkEvent&) { throw std::runtime_error("callback"); });
    ASSERT_EQ(graph->Run(), S_OK);
    EXPECT_EQ(source->Out().Send(Untimed({1})), E_UNEXPECTED);
    ASSERT_EQ(graph->Stop(), S_OK);
}

// How many samples survive depends on timing, so the test checks no count, only that the sender
// never sees a failure and that each recorded sample is consistent.
TEST_F(SinkFilterTest, SamplesFromAStreamingThreadRaceFlushesSafely) {
    sink->SetReceiveDelay(std::chrono::milliseconds(1));
    ASSERT_EQ(graph->Run(), S_OK);
    auto streaming = std::async(std::launch::async, [this] {
        for (BYTE i = 0; i < 200; ++i) {
            OutgoingSample outgoing = Untimed({i});
            // The time is derived from the payload byte, so sample 7 starts at 70,000. The final
            // loop recomputes it and would notice a payload paired with the time of another
            // sample.
            outgoing.start = i * 10'000LL;
            outgoing.stop = i * 10'000LL + 1;
            const HRESULT hr = source->Out().Send(outgoing);
            // S_FALSE from a flush passes as success, so the thread goes on with the next sample;
            // only a real failure ends it early.
            if (FAILED(hr)) {
                return hr;
            }
        }
        return source->Out().DeliverEndOfStream();
    });
    for (int flush = 0; flush < 20; ++flush) {
        source->Out().DeliverBeginFlush();
        source->Out().DeliverEndFlush();
    }
    ASSERT_EQ(streaming.wait_for(kPatience), std::future_status::ready);
    // SUCCEEDED and not S_OK, because the end of stream may itself meet a flush and be answered
    // with S_FALSE.
    EXPECT_TRUE(SUCCEEDED(streaming.get()));
    ASSERT_EQ(graph->Stop(), S_OK);
    for (const RecordedEvent& sample : recorder.Samples()) {
        EXPECT_EQ(sample.start, sample.payload.at(0) * 10'000LL);
    }
}

} // namespace
