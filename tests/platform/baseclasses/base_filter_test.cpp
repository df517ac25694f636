// The base filter: state changes over its pins, one identity, pin lookup and graph events.
#include "base_test_filters.h"

#include "platform/baseclasses/mem_allocator.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using namespace base_test;

// A free sample without waiting: S_OK while committed, VFW_E_NOT_COMMITTED otherwise.
HRESULT TryGetBuffer(TestOutputPin& pin) {
    // Serves as a probe of the allocator's commit state. The sample goes back to the allocator
    // when the ComPtr is destroyed, so probing uses up no buffer.
    ComPtr<IMediaSample> sample;
    return pin.GetDeliveryBuffer(sample.Receive(), nullptr, nullptr, AM_GBF_NOWAIT);
}

FILTER_STATE StateOf(IBaseFilter* filter) {
    // Starts as State_Running so that a GetState that wrote nothing would fail the tests that
    // expect stopped or paused. The timeout of 0 with S_OK means the state is already settled.
    FILTER_STATE state = State_Running;
    EXPECT_EQ(filter->GetState(0, &state), S_OK);
    return state;
}

// A source with two output pins; only the first is connected.
class BaseFilterHalfConnectedTest : public BaseClassesTest {
protected:
    // Out(1) stays unconnected to show that state changes pass it by. The filters are fixture
    // members, so they exist before SetUp runs.
    void SetUp() override { ASSERT_EQ(source->Out(0).Connect(&sink->In(), nullptr), S_OK); }
    void TearDown() override {
        // The filter has to stop first, because a pin of an active filter refuses to disconnect.
        // Each end is then disconnected by itself, and the references are dropped here since the
        // members would otherwise outlive BaseClassesTest::TearDown.
        source->Stop();
        source->Out(0).Disconnect();
        sink->In().Disconnect();
        source.Reset();
        sink.Reset();
        BaseClassesTest::TearDown();
    }
    ComPtr<TestSourceFilter> source = Hold(new TestSourceFilter(2));
    ComPtr<TestSinkFilter> sink = Hold(new TestSinkFilter());
};

// The counters in TestOutputPin record the filter's calls to its pins, and TryGetBuffer shows
// their effect on the allocator: not committed, committed by Pause, decommitted again by Stop.
TEST_F(BaseFilterHalfConnectedTest, PauseActivatesConnectedPinsOnlyAndStopDeactivatesThem) {
    EXPECT_EQ(TryGetBuffer(source->Out(0)), VFW_E_NOT_COMMITTED);
    ASSERT_EQ(source->Pause(), S_OK);
    EXPECT_EQ(StateOf(source.Get()), State_Paused);
    EXPECT_EQ(source->Out(0).activeCount, 1);
    EXPECT_EQ(source->Out(1).activeCount, 0);
    EXPECT_EQ(TryGetBuffer(source->Out(0)), S_OK) << "the allocator is committed";

    EXPECT_EQ(source->Pause(), S_OK);
    EXPECT_EQ(source->Out(0).activeCount, 1) << "only the pause from stopped activates";

    EXPECT_EQ(source->Stop(), S_OK);
    EXPECT_EQ(StateOf(source.Get()), State_Stopped);
    EXPECT_EQ(source->Out(0).inactiveCount, 1);
    EXPECT_EQ(source->Out(1).inactiveCount, 0);
    EXPECT_EQ(TryGetBuffer(source->Out(0)), VFW_E_NOT_COMMITTED);
}

// pauseCount is raised in TestSourceFilter's override, so a count of 1 after Run proves that the
// base filter calls Pause virtually. The pins are activated by that pause before they are given
// the start time.
TEST_F(BaseFilterHalfConnectedTest, RunFromStoppedPausesFirstThroughTheVirtualPause) {
    ASSERT_EQ(source->Run(1234), S_OK);
    EXPECT_EQ(StateOf(source.Get()), State_Running);
    EXPECT_EQ(source->pauseCount, 1);
    EXPECT_EQ(source->Out(0).activeCount, 1);
    EXPECT_EQ(source->Out(0).runCount, 1);
    EXPECT_EQ(source->Out(0).runStart, 1234);
    EXPECT_EQ(source->Out(1).runCount, 0);

    // The count goes to 1 in the first Run and to 2 in this explicit Pause. The second Run starts
    // from paused and adds nothing, but it still passes the new start time to the pin.
    ASSERT_EQ(source->Pause(), S_OK);
    ASSERT_EQ(source->Run(5678), S_OK);
    EXPECT_EQ(source->pauseCount, 2);
    EXPECT_EQ(source->Out(0).activeCount, 1) << "a paused filter is not activated again";
    EXPECT_EQ(source->Out(0).runStart, 5678);
}

using BaseFilterTest = BaseClassesTest;

TEST_F(BaseFilterTest, PauseThatFailsPartWayLeavesNoPinActive) {
    auto source = Hold(new TestSourceFilter(2));
    auto firstSink = Hold(new TestSinkFilter());
    auto secondSink = Hold(new TestSinkFilter());
    ASSERT_EQ(source->Out(0).Connect(&firstSink->In(), nullptr), S_OK);
    ASSERT_EQ(source->Out(1).Connect(&secondSink->In(), nullptr), S_OK);
    // Makes the second pin's Active fail before it reaches the base class, after the first pin has
    // already committed its allocator.
    source->Out(1).activeResult = E_OUTOFMEMORY;

    EXPECT_EQ(source->Pause(), E_OUTOFMEMORY);
    EXPECT_EQ(StateOf(source.Get()), State_Stopped);
    // The filter undoes the part that succeeded: the first pin gets its Inactive call and its
    // allocator is decommitted, so a failed Pause leaves the same state as no Pause.
    EXPECT_EQ(source->Out(0).inactiveCount, 1);
    EXPECT_EQ(TryGetBuffer(source->Out(0)), VFW_E_NOT_COMMITTED);

    for (int i = 0; i < 2; ++i) {
        source->Out(i).Disconnect();
    }
    firstSink->In().Disconnect();
    secondSink->In().Disconnect();
}

// COM asks that a query for IID_IUnknown give the same pointer from whichever interface of an
// object it starts. Callers compare those pointers to tell whether two interfaces are one object.
TEST_F(BaseFilterTest, FilterInterfacesShareOneIdentity) {
    auto source = Hold(new TestSourceFilter());
    ComPtr<IUnknown> identity;
    ASSERT_EQ(source.As(IID_IUnknown, identity), S_OK);
    // IBaseFilter derives from IMediaFilter, which derives from IPersist, so one pointer serves
    // all three and can be held as IBaseFilter whichever was asked for.
    for (const IID* iid : {&IID_IBaseFilter, &IID_IMediaFilter, &IID_IPersist}) {
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(source.As(*iid, filter), S_OK);
        EXPECT_EQ(filter.Get(), static_cast<IBaseFilter*>(source.Get()));
        ComPtr<IUnknown> back;
        ASSERT_EQ(filter.As(IID_IUnknown, back), S_OK);
        EXPECT_EQ(back.Get(), identity.Get());
    }
    ComPtr<IAMovieSetup> setup;
    ASSERT_EQ(source.As(IID_IAMovieSetup, setup), S_OK);
    EXPECT_EQ(setup->Register(), S_FALSE) << "no setup data";
    EXPECT_EQ(setup->Unregister(), S_FALSE);
    ComPtr<IPin> notOffered;
    EXPECT_EQ(source.As(IID_IPin, notOffered), E_NOINTERFACE);

    CLSID clsid = GUID_NULL;
    EXPECT_EQ(source->GetClassID(&clsid), S_OK);
    EXPECT_FALSE(IsEqualGUID(clsid, GUID_NULL));
    LPWSTR vendor = nullptr;
    EXPECT_EQ(source->QueryVendorInfo(&vendor), E_NOTIMPL);
}

TEST_F(BaseFilterTest, FindPinComparesNamesExactly) {
    auto source = Hold(new TestSourceFilter(2));
    ComPtr<IPin> pin;
    ASSERT_EQ(source->FindPin(WIDE("Out1"), pin.Receive()), S_OK);
    EXPECT_EQ(pin.Get(), static_cast<IPin*>(&source->Out(1)));
    // A difference in case is enough to miss, and so is the prefix "Out" below. pin still holds
    // Out(1) from the call above, so the null check shows that a failed lookup clears the result.
    EXPECT_EQ(source->FindPin(WIDE("out1"), pin.Receive()), VFW_E_NOT_FOUND);
    EXPECT_EQ(pin.Get(), nullptr);
    EXPECT_EQ(source->FindPin(WIDE("Out"), pin.Receive()), VFW_E_NOT_FOUND);
}

// A graph keeps references to its filters. If a filter also kept one to its graph, neither count
// could reach zero, so the filter must use the graph without counting it.
TEST_F(BaseFilterTest, EventsReachTheJoinedGraphWithoutAReferenceCycle) {
    auto source = Hold(new TestSourceFilter());
    EXPECT_EQ(source->NotifyEvent(0xA030, 1, 2), E_NOTIMPL) << "not in a graph";

    ComPtr<FakeGraph> graph = FakeGraph::Create();
    // Taken before the join as the baseline. FakeGraph has one count for both of its interfaces,
    // so a reference kept to the event sink would show up as well.
    const ULONG graphReferences = graph->References();
    ASSERT_EQ(source->JoinFilterGraph(graph.Get(), WIDE("Source")), S_OK);
    EXPECT_EQ(graph->References(), graphReferences) << "the filter does not hold its graph";

    EXPECT_EQ(source->NotifyEvent(0xA030, 7, 8), S_OK);
    ASSERT_EQ(graph->events.size(), 1u);
    EXPECT_EQ(graph->events[0].code, 0xA030);
    EXPECT_EQ(graph->events[0].param1, 7);
    EXPECT_EQ(graph->events[0].param2, 8);

    // QueryFilterInfo adds a reference to the graph it returns, which is released below. Without
    // that release the graph would not be destroyed.
    FILTER_INFO info;
    ASSERT_EQ(source->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(std::basic_string_view<WCHAR>(info.achName), WIDE("Source"));
    EXPECT_EQ(info.pGraph, static_cast<IFilterGraph*>(graph.Get()));
    info.pGraph->Release();

    // Joining a null graph is how a filter leaves one. Afterwards events have no receiver, the
    // name is empty, and pGraph is null, so there is nothing to release.
    ASSERT_EQ(source->JoinFilterGraph(nullptr, nullptr), S_OK);
    EXPECT_EQ(source->NotifyEvent(0xA030, 1, 2), E_NOTIMPL);
    ASSERT_EQ(source->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(info.pGraph, nullptr);
    EXPECT_EQ(info.achName[0], 0);
}

} // namespace
