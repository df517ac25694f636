// Small filters built on the base classes for their tests: a source with output pins that
// offer a fixed list of types, a sink whose input pin accepts one type and records what it
// receives, a fake graph that records events, and a fixture that checks that every base
// class object of a test is gone at its end.
#pragma once

#include "platform/baseclasses/base_filter.h"
#include "platform/baseclasses/base_input_pin.h"
#include "platform/baseclasses/base_output_pin.h"
#include "platform/baseclasses/crit_sec.h"
#include "platform/com/com_ptr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace base_test {

// The two types the source offers, in this order; the sink accepts only the second.
CMediaType FirstType();
CMediaType SecondType();

class TestOutputPin : public CBaseOutputPin {
public:
    TestOutputPin(CBaseFilter* filter, CCritSec* lock, LPCWSTR name);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override;
    HRESULT Inactive() override;
    HRESULT Run(REFERENCE_TIME start) override;

    using CBaseOutputPin::Allocator;

    std::vector<CMediaType> offered{FirstType(), SecondType()};
    LONG bufferCount = 2;
    LONG bufferSize = 1024;
    HRESULT activeResult = S_OK; // returned by Active instead of activating when a failure
    ALLOCATOR_PROPERTIES lastRequest{};
    int breakConnectCount = 0;
    int activeCount = 0;
    int inactiveCount = 0;
    int runCount = 0;
    REFERENCE_TIME runStart = 0;
};

// What the sink's pin saw of one sample.
struct ReceivedSample {
    std::vector<BYTE> data;
    HRESULT timeResult = S_OK;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool syncPoint = false;
    bool discontinuity = false;
    bool preroll = false;
};

class TestInputPin : public CBaseInputPin {
public:
    TestInputPin(CBaseFilter* filter, CCritSec* lock);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;

    using CBaseInputPin::Allocator;
    std::vector<ReceivedSample> Received() const;

    CMediaType accepted = SecondType();
    HRESULT completeResult = S_OK;
    bool offerAllocator = true;
    bool hasRequirements = false;
    ALLOCATOR_PROPERTIES requirements{};
    int checkCount = 0;
    int breakConnectCount = 0;
    std::atomic<int> endOfStreamCount{0};

private:
    mutable std::mutex receivedLock; // Receive may run on another thread
    std::vector<ReceivedSample> received;
};

class TestSourceFilter : public CBaseFilter {
public:
    explicit TestSourceFilter(int pinCount = 1);
    ~TestSourceFilter() override;

    int GetPinCount() override { return static_cast<int>(pins.size()); }
    CBasePin* GetPin(int n) override;
    STDMETHODIMP Pause() override;

    TestOutputPin& Out(int n = 0) { return *pins[static_cast<std::size_t>(n)]; }
    int pauseCount = 0;

private:
    CCritSec filterLock;
    std::vector<std::unique_ptr<TestOutputPin>> pins;
};

class TestSinkFilter : public CBaseFilter {
public:
    TestSinkFilter();
    ~TestSinkFilter() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

    TestInputPin& In() { return *pin; }

private:
    CCritSec filterLock;
    std::unique_ptr<TestInputPin> pin;
};

// IFilterGraph doing nothing, with the IMediaEventSink the filters post to.
class FakeGraph final : public IFilterGraph, public IMediaEventSink {
public:
    struct Event {
        LONG code;
        LONG_PTR param1;
        LONG_PTR param2;
    };
    static ComPtr<FakeGraph> Create();

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++refCount; }
    STDMETHODIMP_(ULONG) Release() override;
    ULONG References() const { return refCount; }

    STDMETHODIMP AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
    STDMETHODIMP FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    STDMETHODIMP ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP Reconnect(IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP Disconnect(IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP SetDefaultSyncSource() override { return E_NOTIMPL; }

    STDMETHODIMP Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override;

    std::vector<Event> events;

private:
    FakeGraph() = default;
    ~FakeGraph() = default;
    std::atomic<ULONG> refCount{1};
};

// Holds the first reference of a new base class object.
template <typename T>
ComPtr<T> Hold(T* object) {
    return ComPtr<T>(object);
}

// Checks that a test leaves no base class object alive.
class BaseClassesTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(CBaseObject::ObjectsActive(), objectsBefore); }

private:
    const LONG objectsBefore = CBaseObject::ObjectsActive();
};

// A connected source and sink, disconnected again at the end of the test (a connection
// holds references both ways).
class ConnectedPair : public BaseClassesTest {
protected:
    void SetUp() override;
    void TearDown() override;
    TestOutputPin& Out() { return source->Out(); }
    TestInputPin& In() { return sink->In(); }

    ComPtr<TestSourceFilter> source = Hold(new TestSourceFilter());
    ComPtr<TestSinkFilter> sink = Hold(new TestSinkFilter());
};

} // namespace base_test
