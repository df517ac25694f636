// CTestSink: a renderer-like filter with one input pin "In" that accepts any media type and
// records every sample, new segment, flush and end of stream, in order.
//
// For the tests it can hold each Receive until released (a stuck downstream; a flush or
// the pin's deactivation releases the held Receive), fail Receive after a number of
// samples, offer an allocator that grants only small buffers, and insist on its own
// allocator (refuse any other in NotifyAllocator, as the upstream's packet allocator). Receive runs
// on the upstream delivery thread, flushes on application threads: everything here is thread-safe.
#pragma once

#include "platform/baseclasses/base_filter.h"
#include "platform/baseclasses/base_input_pin.h"
#include "platform/baseclasses/crit_sec.h"
#include "platform/com/com_ptr.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

struct TestSinkEvent {
    enum Kind { kSample, kNewSegment, kBeginFlush, kEndFlush, kEndOfStream };
    Kind kind = kSample;
    int sequence = 0; // order across every sink of the process
    // kSample
    std::vector<BYTE> data;
    bool hasTime = false;
    REFERENCE_TIME start = 0; // also the segment of kNewSegment
    REFERENCE_TIME stop = 0;
    bool syncPoint = false;
    bool discontinuity = false;
    bool preroll = false;
    // kNewSegment
    double rate = 0.0;
};

// The first event of `kind`, or a default event when there is none.
TestSinkEvent First(const std::vector<TestSinkEvent>& events, TestSinkEvent::Kind kind);

class CTestSink;

class CTestSinkPin final : public CBaseInputPin {
public:
    CTestSinkPin(CTestSink* sink, CCritSec* lock);

    HRESULT CheckMediaType(const CMediaType* type) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
    // While the sink insists, E_FAIL for any allocator but the one GetAllocator gave.
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT Inactive() override;

private:
    CTestSink* const sink;
    std::mutex ownMutex;
    ComPtr<IMemAllocator> own; // guarded by ownMutex: the last one GetAllocator gave
};

class CTestSink final : public CBaseFilter {
public:
    // Referenced once by the result.
    static ComPtr<CTestSink> Create();

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &pin : nullptr; }
    IPin* InputPin() { return &pin; }

    // Controls, from any thread.
    void SetBlocking(bool block);
    // While set, Receive waits on entry, before the base class tests the pin's state; neither
    // a flush nor a stop releases it.
    void HoldAtEntry(bool hold);
    int HeldAtEntry() const;
    // Receive fails with `result` once `accepted` samples were recorded (negative: never).
    void FailReceivesAfter(int accepted, HRESULT result);
    // The allocator offered to the upstream pin grants buffers of at most this many bytes,
    // and the sink insists on it.
    void CapBuffers(LONG maxBufferSize);
    // The upstream pin is offered this allocator (before it connects), and the sink insists
    // on it.
    void OfferAllocator(ComPtr<IMemAllocator> allocator);
    // While set, the sink keeps a reference on every sample it records, as a renderer keeps
    // the picture it shows; TakeKeptSamples hands them over.
    void KeepSamples(bool keep);
    std::vector<ComPtr<IMediaSample>> TakeKeptSamples();
    // The upstream pin must use the sink's allocator (before it connects).
    void InsistOnOwnAllocator(bool insist) { insisting = insist; }
    // Called after each new segment, flush and end of stream is recorded, on the thread that
    // brought it and outside the sink's lock, so that a test can hold that thread there.
    void SetEventHook(std::function<void(TestSinkEvent::Kind)> hook);

    // Observations.
    // The upstream pin notified its allocator as read-only.
    bool AllocatorReadOnly() const { return pin.IsReadOnly(); }
    std::vector<TestSinkEvent> Events() const;
    std::vector<TestSinkEvent> Samples() const;
    int CountOf(TestSinkEvent::Kind kind) const;
    int BlockedReceives() const;
    // Waits (generously) until `condition` holds over the recorded events.
    bool WaitFor(const std::function<bool(const std::vector<TestSinkEvent>&)>& condition) const;
    bool WaitForCount(TestSinkEvent::Kind kind, int count) const;
    void ClearEvents();

private:
    friend class CTestSinkPin;
    CTestSink();
    ~CTestSink() override = default;

    HRESULT OnSample(IMediaSample* sample);
    void Record(TestSinkEvent event);
    void ReleaseHeld();
    // A flush releases the held Receives and refuses new ones until it ends.
    void SetFlushing(bool value);
    void WaitAtEntry();
    LONG BufferCap() const { return bufferCap; }
    ComPtr<IMemAllocator> OfferedAllocator() const;

    CCritSec filterLock;
    CTestSinkPin pin;
    std::atomic<LONG> bufferCap{0};
    std::atomic<bool> insisting{false};

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<TestSinkEvent> events; // guarded by mutex, as is everything below
    bool blocking = false;
    int blocked = 0;
    unsigned releaseGeneration = 0; // a flush or deactivation releases the held Receives
    bool flushing = false;
    bool holdingAtEntry = false;
    int heldAtEntry = 0;
    int acceptedSamples = 0;
    int failAfter = -1;
    HRESULT failResult = S_OK;
    ComPtr<IMemAllocator> offeredAllocator;
    bool keeping = false;
    std::vector<ComPtr<IMediaSample>> kept;
    std::function<void(TestSinkEvent::Kind)> eventHook;
};
