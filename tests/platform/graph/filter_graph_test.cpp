// The filter graph: membership, connection, state changes in order, and events.
#include "platform/graph/filter_graph.h"
#include "platform/sink/sink_filter.h"
#include "tests/platform/graph/graph_test_filters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using graphtest::kPatienceMs;
using graphtest::PullFilter;
using graphtest::PushSource;
using graphtest::SeekingFilter;
using WideString = std::basic_string<WCHAR>;

// EXPECT is used because an ASSERT cannot return from a function that has a result.
ComPtr<CSinkFilter> MakeSink() {
    ComPtr<CSinkFilter> sink;
    EXPECT_EQ(CSinkFilter::Create(sink), S_OK);
    return sink;
}

WideString FilterName(IBaseFilter& filter) {
    FILTER_INFO info{};
    EXPECT_EQ(filter.QueryFilterInfo(&info), S_OK);
    // QueryFilterInfo hands out a reference to the graph along with the name. Without this
    // release, reading a name would keep the graph alive for good.
    if (info.pGraph) {
        info.pGraph->Release();
    }
    return info.achName;
}

// The returned pointer carries no reference: it serves for comparison with Self() or null and must
// not be called through.
IFilterGraph* GraphOf(IBaseFilter& filter) {
    FILTER_INFO info{};
    EXPECT_EQ(filter.QueryFilterInfo(&info), S_OK);
    if (info.pGraph) {
        info.pGraph->Release(); // only compared
    }
    return info.pGraph;
}

FILTER_STATE StateOf(IBaseFilter& filter) {
    // Starts as running, so a check for stopped or paused cannot pass on a value that was never
    // written.
    FILTER_STATE state = State_Running;
    EXPECT_EQ(filter.GetState(0, &state), S_OK);
    return state;
}

// Fetches one filter at a time from the current position until the enumerator reports its end. The
// limit of 100 keeps a faulty enumerator from hanging the test.
std::vector<IBaseFilter*> Enumerated(IEnumFilters& enumerator) {
    std::vector<IBaseFilter*> filters;
    for (int i = 0; i < 100; ++i) {
        IBaseFilter* filter = nullptr;
        if (enumerator.Next(1, &filter, nullptr) != S_OK) {
            break;
        }
        filters.push_back(filter);
        filter->Release(); // the graph keeps it alive; only compared
    }
    return filters;
}

class FilterGraphTest : public graphtest::LeakCheckedTest {
protected:
    void SetUp() override { ASSERT_EQ(CFilterGraph::Create(graph), S_OK); }

    // Going through IGraphBuilder picks one definite IFilterGraph pointer, which the tests compare
    // with the one the filters report.
    IFilterGraph* Self() { return static_cast<IGraphBuilder*>(graph.Get()); }

    // A push source and a sink, added and connected.
    void AddPair(const ComPtr<PushSource>& source, const ComPtr<CSinkFilter>& sink) {
        // SUCCEEDED also accepts VFW_S_DUPLICATE_NAME, which a second pair gets in the completion
        // test because it joins under the same two names.
        ASSERT_TRUE(SUCCEEDED(graph->AddFilter(source.Get(), WIDE("source"))));
        ASSERT_TRUE(SUCCEEDED(graph->AddFilter(sink.Get(), WIDE("sink"))));
        ASSERT_EQ(graph->ConnectDirect(&source->Out(), &sink->InputPin(), nullptr), S_OK);
    }

    ComPtr<CFilterGraph> graph;
};

// The rows run in order against one graph, so each name depends on those before it. Duplicates get
// a space and a four-digit number; filters without a name get the number alone.
TEST_F(FilterGraphTest, FiltersJoinUnderUniqueNames) {
    // Longer than a filter name may be, so the graph has to shorten it. The plain name keeps
    // MAX_FILTER_NAME - 1 characters, which leaves room for the terminator. The duplicate keeps
    // MAX_FILTER_NAME - 6 and adds the 5 of " 0001", which comes to the same length.
    const WideString longName(200, WCHAR('n'));
    struct Case {
        const WCHAR* requested;
        HRESULT result;
        WideString joined;
    };
    const std::vector<Case> cases = {
        {WIDE("Sink"), S_OK, WIDE("Sink")},
        {WIDE("Sink"), VFW_S_DUPLICATE_NAME, WIDE("Sink 0001")},
        {WIDE("Sink"), VFW_S_DUPLICATE_NAME, WIDE("Sink 0002")},
        {nullptr, S_OK, WIDE("0001")},
        {WIDE(""), S_OK, WIDE("0002")},
        {longName.c_str(), S_OK, longName.substr(0, MAX_FILTER_NAME - 1)},
        {longName.c_str(), VFW_S_DUPLICATE_NAME,
         longName.substr(0, MAX_FILTER_NAME - 6) + WIDE(" 0001")},
    };
    // Holding every sink keeps the earlier names taken and lets the first sink be offered again
    // after the loop.
    std::vector<ComPtr<CSinkFilter>> sinks;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << &c - &cases[0]);
        sinks.push_back(MakeSink());
        IBaseFilter& sink = *sinks.back().Get();
        ASSERT_EQ(graph->AddFilter(&sink, c.requested), c.result);
        EXPECT_EQ(FilterName(sink), c.joined);
        EXPECT_EQ(GraphOf(sink), Self());
        IBaseFilter* found = nullptr;
        ASSERT_EQ(graph->FindFilterByName(c.joined.c_str(), &found), S_OK);
        EXPECT_EQ(found, &sink);
        // The lookup returned a reference of its own.
        found->Release();
    }
    // A filter can be in the graph once only; a new name does not help.
    EXPECT_EQ(graph->AddFilter(sinks[0].Get(), WIDE("again")), E_INVALIDARG);
    EXPECT_EQ(graph->AddFilter(nullptr, WIDE("none")), E_POINTER);
}

TEST_F(FilterGraphTest, EnumFiltersListsTheFiltersInTheOrderOfAddition) {
    const auto first = MakeSink();
    const auto second = MakeSink();
    const auto third = MakeSink();
    for (const auto& sink : {first, second, third}) {
        ASSERT_EQ(graph->AddFilter(sink.Get(), nullptr), S_OK);
    }

    ComPtr<IEnumFilters> enumerator;
    ASSERT_EQ(graph->EnumFilters(enumerator.Receive()), S_OK);
    const std::vector<IBaseFilter*> all = {first.Get(), second.Get(), third.Get()};
    EXPECT_EQ(Enumerated(*enumerator.Get()), all);

    // The listing above ran to the end, so the position has to go back to the first filter.
    ASSERT_EQ(enumerator->Reset(), S_OK);
    // Skipping 4 of 3 filters fails. That Skip(1) succeeds next, and leads to the second filter,
    // shows that the failed call did not use up the list.
    EXPECT_EQ(enumerator->Skip(4), S_FALSE);
    ASSERT_EQ(enumerator->Skip(1), S_OK);
    ComPtr<IEnumFilters> clone;
    // The clone takes over the position, not just the list, so it starts at the second filter.
    ASSERT_EQ(enumerator->Clone(clone.Receive()), S_OK);
    IBaseFilter* batch[3] = {};
    ULONG fetched = 0;
    // Three are asked for and two remain: S_FALSE marks the short batch, and the count tells which
    // entries hold references to release.
    EXPECT_EQ(clone->Next(3, batch, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(batch[0], second.Get());
    EXPECT_EQ(batch[1], third.Get());
    batch[0]->Release();
    batch[1]->Release();
    // Without a count the caller could not learn of a short batch, so null is refused for more
    // than one filter. Enumerated passes null because it asks for one.
    EXPECT_EQ(clone->Next(2, batch, nullptr), E_POINTER);
}

TEST_F(FilterGraphTest, RemoveFilterDisconnectsAndReleasesIt) {
    auto source = PushSource::Create();
    auto sink = MakeSink();
    AddPair(source, sink);

    ASSERT_EQ(graph->Run(), S_OK);
    // A filter may leave only while the graph is stopped; after this refusal it is still a member
    // and can be removed below.
    EXPECT_EQ(graph->RemoveFilter(sink.Get()), VFW_E_NOT_STOPPED);
    ASSERT_EQ(graph->Stop(), S_OK);

    ASSERT_EQ(graph->RemoveFilter(sink.Get()), S_OK);
    // Removing one filter clears both ends of the connection, also on the source that stays in the
    // graph.
    EXPECT_FALSE(sink->InputPin().IsConnected());
    EXPECT_FALSE(source->Out().IsConnected());
    EXPECT_EQ(GraphOf(*sink.Get()), nullptr);
    IBaseFilter* found = nullptr;
    EXPECT_EQ(graph->FindFilterByName(WIDE("sink"), &found), VFW_E_NOT_FOUND);
    EXPECT_EQ(graph->RemoveFilter(sink.Get()), VFW_E_NOT_FOUND);
}

TEST_F(FilterGraphTest, ConnectDirectChecksMembershipAndDirection) {
    auto source = PushSource::Create();
    auto sink = MakeSink();
    auto outsider = MakeSink();
    ASSERT_EQ(graph->AddFilter(source.Get(), WIDE("source")), S_OK);
    ASSERT_EQ(graph->AddFilter(sink.Get(), WIDE("sink")), S_OK);

    // The pins would fit each other; it is only the missing membership of the outsider that stops
    // them.
    EXPECT_EQ(graph->ConnectDirect(&source->Out(), &outsider->InputPin(), nullptr),
              VFW_E_NOT_IN_GRAPH);
    // Both filters are members here, so the swapped order of output and input is what gets
    // refused.
    EXPECT_EQ(graph->ConnectDirect(&sink->InputPin(), &source->Out(), nullptr),
              VFW_E_INVALID_DIRECTION);
    EXPECT_EQ(graph->ConnectDirect(nullptr, &sink->InputPin(), nullptr), E_POINTER);
    EXPECT_FALSE(source->Out().IsConnected());

    ASSERT_EQ(graph->Connect(&source->Out(), &sink->InputPin()), S_OK);
    // Each call disconnects one end only. The source pin is therefore still connected for the next
    // call, and only the repeat on it returns S_FALSE.
    EXPECT_EQ(graph->Disconnect(&sink->InputPin()), S_OK);
    EXPECT_EQ(graph->Disconnect(&source->Out()), S_OK);
    EXPECT_EQ(graph->Disconnect(&source->Out()), S_FALSE);
}

TEST_F(FilterGraphTest, StateChangesReachRenderersBeforeTheirSources) {
    auto source = PushSource::Create();
    auto sink = MakeSink();
    // Added source first: the order of addition must not decide.
    AddPair(source, sink);

    ASSERT_EQ(graph->Pause(), S_OK);
    // PushSource notes the state of the filter behind it on entry to its own Pause. Finding that
    // filter paused proves the sink was reached first.
    EXPECT_EQ(source->downstreamAtPause, State_Paused);
    ASSERT_EQ(graph->Run(), S_OK);
    EXPECT_EQ(StateOf(*source.Get()), State_Running);
    EXPECT_EQ(StateOf(*sink.Get()), State_Running);
    // No filter state has this value, so the check below needs a value the graph has written.
    OAFilterState state = -1;
    ASSERT_EQ(graph->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Running);

    ASSERT_EQ(graph->Stop(), S_OK);
    // Noted on entry to the source's Stop, when the sink had already stopped.
    EXPECT_EQ(source->downstreamAtStop, State_Stopped);
    EXPECT_EQ(source->ownStateAtStop, State_Paused) << "running, paused, then stopped";
    ASSERT_EQ(graph->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);

    ASSERT_EQ(graph->StopWhenReady(), S_OK);
    EXPECT_EQ(StateOf(*sink.Get()), State_Stopped);
}

TEST_F(FilterGraphTest, AFilterThatFailsToPauseLeavesEveryFilterStopped) {
    auto source = PushSource::Create();
    auto sink = MakeSink();
    AddPair(source, sink);
    // The source fails before its base class changes any state. As the sink is paused ahead of it,
    // the graph has to stop the sink again.
    source->pauseResult = E_OUTOFMEMORY;

    // Run passes through the paused state, so the failure of Pause comes out of Run unchanged.
    EXPECT_EQ(graph->Run(), E_OUTOFMEMORY);
    EXPECT_EQ(StateOf(*sink.Get()), State_Stopped);
    OAFilterState state = -1;
    ASSERT_EQ(graph->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
}

TEST_F(FilterGraphTest, EventsAreQueuedAndRecordedInOrder) {
    auto sink = MakeSink();
    ASSERT_EQ(graph->AddFilter(sink.Get(), nullptr), S_OK);
    LONG code = -1;
    LONG_PTR param1 = -1;
    LONG_PTR param2 = -1;
    // A timeout of 0 does not wait: an empty queue gives E_ABORT at once.
    EXPECT_EQ(graph->GetEvent(&code, &param1, &param2, 0), E_ABORT);

    // The five different numbers make swapped parameters or events show up in the checks below.
    ASSERT_EQ(sink->NotifyEvent(EC_USER + 1, 7, 8), S_OK);
    ASSERT_EQ(sink->NotifyEvent(EC_USER + 2, 9, 10), S_OK);
    ASSERT_EQ(graph->GetEvent(&code, &param1, &param2, kPatienceMs), S_OK);
    EXPECT_EQ(code, EC_USER + 1);
    EXPECT_EQ(param1, 7);
    EXPECT_EQ(param2, 8);
    EXPECT_EQ(graph->FreeEventParams(code, param1, param2), S_OK);
    ASSERT_EQ(graph->GetEvent(&code, &param1, &param2, kPatienceMs), S_OK);
    EXPECT_EQ(code, EC_USER + 2);
    EXPECT_EQ(graph->GetEvent(&code, &param1, &param2, 0), E_ABORT);

    // GetEvent has emptied the queue by now, yet the record still holds both events in the order
    // they were sent.
    const std::vector<GraphEvent> recorded = graph->RecordedEvents();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[1].code, EC_USER + 2);
    EXPECT_EQ(recorded[1].param1, 9);
    EXPECT_EQ(recorded[1].param2, 10);
}

TEST_F(FilterGraphTest, CompletionWaitsForEveryRenderer) {
    auto firstSource = PushSource::Create();
    auto secondSource = PushSource::Create();
    auto firstSink = MakeSink();
    auto secondSink = MakeSink();
    AddPair(firstSource, firstSink);
    AddPair(secondSource, secondSink);
    // Unconnected, so it will never see an end of stream: not counted.
    auto idleSink = MakeSink();
    ASSERT_EQ(graph->AddFilter(idleSink.Get(), nullptr), S_OK);

    LONG code = -1;
    // Completion can be awaited only in a running graph.
    EXPECT_EQ(graph->WaitForCompletion(0, &code), VFW_E_WRONG_STATE);
    ASSERT_EQ(graph->Run(), S_OK);
    ASSERT_EQ(firstSource->Out().DeliverEndOfStream(), S_OK);
    ASSERT_EQ(firstSource->Out().DeliverEndOfStream(), S_OK); // the same renderer twice
    // If repeats counted, two completions for two renderers would end the wait here. The graph
    // must therefore note which renderer has finished and not just how many messages came.
    EXPECT_EQ(graph->WaitForCompletion(0, &code), E_ABORT);
    ASSERT_EQ(secondSource->Out().DeliverEndOfStream(), S_OK);
    ASSERT_EQ(graph->WaitForCompletion(kPatienceMs, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);

    // The application sees one EC_COMPLETE for the graph, not one per renderer.
    LONG_PTR param1 = -1;
    LONG_PTR param2 = -1;
    ASSERT_EQ(graph->GetEvent(&code, &param1, &param2, 0), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    EXPECT_EQ(param1, S_OK);
    EXPECT_EQ(graph->GetEvent(&code, &param1, &param2, 0), E_ABORT);
    // The record and the queue differ: the application could take one event, while three are on
    // record.
    EXPECT_EQ(graph->RecordedEvents().size(), 3u);

    // Playing again from the start waits for both again.
    ASSERT_EQ(graph->Stop(), S_OK);
    ASSERT_EQ(graph->Run(), S_OK);
    EXPECT_EQ(graph->WaitForCompletion(0, &code), E_ABORT);
    ASSERT_EQ(graph->Stop(), S_OK);
}

TEST_F(FilterGraphTest, CancelledDefaultHandlingPassesEachCompletionOn) {
    auto source = PushSource::Create();
    auto sink = MakeSink();
    AddPair(source, sink);
    // EC_USER has no default handling in the graph that could be cancelled.
    EXPECT_EQ(graph->CancelDefaultHandling(EC_USER), E_INVALIDARG);
    ASSERT_EQ(graph->CancelDefaultHandling(EC_COMPLETE), S_OK);
    ASSERT_EQ(graph->Run(), S_OK);
    ASSERT_EQ(source->Out().DeliverEndOfStream(), S_OK);

    LONG code = -1;
    LONG_PTR param1 = -1;
    LONG_PTR param2 = -1;
    ASSERT_EQ(graph->GetEvent(&code, &param1, &param2, kPatienceMs), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    // The event passed on names its renderer by the IBaseFilter pointer, so the sink is cast to
    // that interface before the comparison.
    EXPECT_EQ(param2, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(sink.Get())));
    // The wait still succeeds although GetEvent has already taken the event from the queue; the
    // two do not compete for it.
    ASSERT_EQ(graph->WaitForCompletion(kPatienceMs, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    ASSERT_EQ(graph->Stop(), S_OK);
}

TEST_F(FilterGraphTest, AbortEventsEndTheWaitAndAGraphWithoutRenderersCompletesAtOnce) {
    auto sink = MakeSink();
    ASSERT_EQ(graph->AddFilter(sink.Get(), nullptr), S_OK);
    LONG code = -1;
    ASSERT_EQ(graph->Run(), S_OK); // its sink is not connected: no renderer
    // With no renderer to wait for, even a timeout of 0 finds the graph complete.
    ASSERT_EQ(graph->WaitForCompletion(0, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    ASSERT_EQ(graph->Stop(), S_OK);

    auto source = PushSource::Create();
    ASSERT_EQ(graph->AddFilter(source.Get(), nullptr), S_OK);
    // The sink now counts as a renderer and no end of stream is delivered, so only the abort event
    // can end the next wait.
    ASSERT_EQ(graph->ConnectDirect(&source->Out(), &sink->InputPin(), nullptr), S_OK);
    ASSERT_EQ(graph->Run(), S_OK);
    ASSERT_EQ(sink->NotifyEvent(EC_ERRORABORT, E_FAIL, 0), S_OK);
    ASSERT_EQ(graph->WaitForCompletion(kPatienceMs, &code), S_OK);
    EXPECT_EQ(code, EC_ERRORABORT);
    ASSERT_EQ(graph->Stop(), S_OK);
}

TEST_F(FilterGraphTest, SeekingGoesToTheFilterWithAnInputPinAndRestartsCompletion) {
    LONGLONG duration = 0;
    // No filter in the graph can seek yet, so there is nobody to ask.
    EXPECT_EQ(graph->GetDuration(&duration), E_NOTIMPL);

    auto source = PushSource::Create();
    auto sink = MakeSink();
    // In media time units of 100 ns this is 60 seconds, and the target used below is 5 seconds.
    auto parser = SeekingFilter::Create(600'000'000);
    AddPair(source, sink);
    // The parser is left unconnected: the graph finds it by its seeking interface and input pin,
    // and it does not hold up completion.
    ASSERT_EQ(graph->AddFilter(parser.Get(), WIDE("parser")), S_OK);
    ASSERT_EQ(graph->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, 600'000'000);

    ASSERT_EQ(graph->Run(), S_OK);
    ASSERT_EQ(source->Out().DeliverEndOfStream(), S_OK);
    LONG code = -1;
    ASSERT_EQ(graph->WaitForCompletion(kPatienceMs, &code), S_OK);

    LONGLONG target = 50'000'000;
    ASSERT_EQ(graph->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr,
                                  AM_SEEKING_NoPositioning),
              S_OK);
    EXPECT_EQ(parser->setPositionsCount, 1);
    EXPECT_EQ(parser->lastCurrent, 50'000'000);
    // The same wait succeeded just before the seek. That it now times out shows that the seek has
    // cleared the sink's completion, so another end of stream is needed.
    EXPECT_EQ(graph->WaitForCompletion(0, &code), E_ABORT);
    ASSERT_EQ(source->Out().DeliverEndOfStream(), S_OK);
    ASSERT_EQ(graph->WaitForCompletion(kPatienceMs, &code), S_OK);
    ASSERT_EQ(graph->Stop(), S_OK);
}

TEST_F(FilterGraphTest, ReleasingARunningGraphStopsDisconnectsAndLetsGoOfItsFilters) {
    auto source = PushSource::Create();
    auto sink = MakeSink();
    AddPair(source, sink);
    ASSERT_EQ(graph->Run(), S_OK);

    // This drops the test's reference to the graph. The source and sink outlive it through their
    // own pointers, so their state can still be examined.
    graph.Reset();
    EXPECT_EQ(StateOf(*source.Get()), State_Stopped);
    EXPECT_EQ(StateOf(*sink.Get()), State_Stopped);
    EXPECT_FALSE(source->Out().IsConnected());
    EXPECT_FALSE(sink->InputPin().IsConnected());
    // The filter must forget the graph, since a pointer left behind would lead to a destroyed
    // object.
    EXPECT_EQ(GraphOf(*sink.Get()), nullptr);
    EXPECT_EQ(sink->NotifyEvent(EC_USER, 0, 0), E_NOTIMPL); // no graph to post to
}

TEST(FilterGraphCreationTest, CreateInstanceHandsOutTheNonDelegatingUnknown) {
    // This test has no fixture, so it compares the number of live objects itself.
    const LONG objectsBefore = CBaseObject::ObjectsActive();
    HRESULT hr = E_FAIL;
    IUnknown* unknown = CFilterGraph::CreateInstance(nullptr, &hr);
    ASSERT_NE(unknown, nullptr);
    // The object comes back without a reference held for the caller. This first one is what the
    // Release below gives up, destroying the graph.
    unknown->AddRef();
    for (const IID* iid :
         {&IID_IFilterGraph, &IID_IGraphBuilder, &IID_IMediaControl, &IID_IMediaEvent,
          &IID_IMediaEventEx, &IID_IMediaSeeking, &IID_IMediaEventSink}) {
        // Declared inside the loop, so each reference obtained is released before the next
        // interface is asked for.
        ComPtr<IUnknown> answer;
        EXPECT_EQ(unknown->QueryInterface(*iid, reinterpret_cast<void**>(answer.Receive())), S_OK);
    }
    ComPtr<IUnknown> none;
    EXPECT_EQ(unknown->QueryInterface(IID_IPin, reinterpret_cast<void**>(none.Receive())),
              E_NOINTERFACE);
    unknown->Release();
    // Equal counts prove that every successful query was balanced and the graph is gone.
    EXPECT_EQ(CBaseObject::ObjectsActive(), objectsBefore);
}

} // namespace
