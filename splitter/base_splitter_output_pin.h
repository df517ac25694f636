// CBaseSplitterOutputPin: the output pin of one elementary stream.
//
// It offers a fixed list of media types, negotiates the allocator, and owns a delivery thread (from
// Active to Inactive) that takes packets from its queue and delivers each as one media sample. It
// offers downstream its own allocator first, read-only, whose samples are the packets themselves; a
// downstream pin that refuses it gets the standard negotiation, and each packet is copied into a
// sample of that allocator. It carries the pin side of the flush / new-segment protocol the filter
// drives, and an IMediaSeeking that forwards to the filter's.
//
// Threads: application threads call Active, Inactive, the flush calls and GetMediaType;
// the filter's worker calls EnqueuePacket and DeliverNewSegment; the delivery thread calls
// SendPacket. deliverResult, inFlush and flushCompleted are read without a lock (inFlush
// changes under downstreamFlushLock); endFlushEvent orders the delivery thread after a
// flush. The delivery thread never takes the filter lock.
#pragma once

#include "platform/baseclasses/am_event.h"
#include "platform/baseclasses/am_thread.h"
#include "platform/baseclasses/base_output_pin.h"
#include "platform/baseclasses/crit_sec.h"
#include "platform/baseclasses/media_type.h"
#include "platform/com/com_ptr.h"
#include "platform/sdk/dshow_interfaces.h"
#include "splitter/packet.h"
#include "splitter/packet_allocator.h"
#include "splitter/packet_queue.h"
#include "splitter/relaxed_atomic.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CBaseSplitter;

class CBaseSplitterOutputPin : public CBaseOutputPin, public CAMThread, public IMediaSeeking {
public:
    // `mediaTypes` in preference order (copied); `filter` owns the pin and `lock` is its lock.
    // A `bufferCount` below 2 requests one buffer.
    CBaseSplitterOutputPin(const std::vector<CMediaType>& mediaTypes, LPCWSTR pinName,
                           CBaseSplitter* filter, CCritSec* lock, HRESULT* phr, int bufferCount);
    // Ends a delivery thread that still runs.
    ~CBaseSplitterOutputPin() override;

    DECLARE_IUNKNOWN
    // IMediaSeeking, IPin, IQualityControl, IUnknown.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // Under the filter lock. Active starts the delivery thread when connected, then commits
    // the allocator (a failed commit ends the thread again); Inactive decommits, which fails
    // a wait for a sample that downstream keeps, then ends the thread.
    HRESULT Active() override;
    HRESULT Inactive() override;
    // S_OK for a type equal to one offered; E_INVALIDARG otherwise. No lock.
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    // The type of the last sample delivered with a format change, else the connection's.
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    // Forgets a format change and the allocator with the connection.
    HRESULT BreakConnect() override;
    // This pin's packet allocator, offered read-only; when downstream refuses it (or cannot
    // take what it grants), the downstream allocator, else a standard one.
    HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;
    // `bufferCount` buffers of the connection's sample size (at least 1 byte).
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    // Begin flush: the queue is emptied, deliveries are refused and downstream flushes; the
    // delivery thread parks after its current delivery. End flush re-enables delivery
    // (S_FALSE without a delivery thread). New segment: S_FALSE during a flush or without a
    // delivery thread.
    HRESULT DeliverBeginFlush() override;
    HRESULT DeliverEndFlush() override;
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // Delivery thread: one packet as one sample, times divided by the playback rate.
    [[nodiscard]] virtual HRESULT SendPacket(PacketPtr packet);
    // Text and script-command streams never count as running dry.
    virtual bool IsSparseStream();
    // IsSparseStream as of the last activation: the flow control asks at every packet, and
    // the connection's type (a dynamic type change leaves it) cannot change while active.
    bool SparseWhileActive() const { return sparseWhileActive; }

    // Worker thread: takes ownership and queues the packet (an empty one is the
    // end-of-stream marker), waiting while the filter's queues are full until a delivery thread
    // makes room. S_OK when queued; S_FALSE without a delivery thread or during a flush; the
    // failure of the last delivery once one failed. A packet not queued is destroyed.
    [[nodiscard]] HRESULT EnqueuePacket(PacketPtr packet);

    // Whether the samples are the packets (the pin's own allocator was taken). Changes only
    // with the connection.
    bool LendsPackets() const { return static_cast<bool>(packetAllocator); }

    // Fixed at construction, so read without a lock (the worker must not take the filter's).
    const std::vector<CMediaType>& OfferedTypes() const { return mediaTypes; }
    const PacketQueue& Queue() const { return queue; }
    HRESULT DeliverResult() const { return deliverResult; }

    // IMediaSeeking: the filter's, except that SetPositions names this pin as the caller.
    STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD* capabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID* format) override;
    STDMETHODIMP QueryPreferredFormat(GUID* format) override;
    STDMETHODIMP GetTimeFormat(GUID* format) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
    STDMETHODIMP SetTimeFormat(const GUID* format) override;
    STDMETHODIMP GetDuration(LONGLONG* duration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                   const GUID* sourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                              DWORD stopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
    STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    STDMETHODIMP SetRate(double rate) override;
    STDMETHODIMP GetRate(double* rate) override;
    STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

private:
    DWORD ThreadProc() override;
    // Delivery thread: waits at most kIdleWaitMs for the worker to queue a batch.
    void WaitForBatch();
    // Worker, after each push: wakes an idle delivery thread once the queue holds a batch
    // or `endOfStream` was pushed, so that a batch is not left waiting out the idle wait,
    // while a wake-up per packet is not paid either.
    void WakeDeliveryForBatch(bool endOfStream);
    // Delivers the queue's head elements while they come in bursts; returns when the queue
    // held at most one element or a delivery failed.
    void DeliverQueued();
    // Delivery thread, for each element taken while the worker waits for queue space:
    // signals it once enough was taken.
    void NoteTakenWhileProducerWaits(const Packet* taken);
    // Worker: whether the flow control and the pin's cap admit another packet now.
    bool MayQueue();
    // A sample lent `packet`, or one holding a copy of it (null with S_OK when the
    // allocator gave a sample without a buffer).
    [[nodiscard]] HRESULT LendToSample(PacketPtr packet, ComPtr<IMediaSample>& sample);
    [[nodiscard]] HRESULT CopyToSample(const Packet& packet, ComPtr<IMediaSample>& sample);
    // Renegotiates the allocator for buffers of one and a half times `size`.
    [[nodiscard]] HRESULT GrowAllocator(std::uint64_t size);
    // The downstream flush pair of a renegotiation, unless a flush of the pin is on.
    [[nodiscard]] HRESULT FlushDownstreamForRenegotiation();
    void EndDeliveryThread();
    void SetDeactivating(bool value);
    // Delivery thread: the connection type becomes `type`, which downstream accepted.
    void AdoptChangedType(std::unique_ptr<CMediaType> type);
    void ForgetChangedType();

    CBaseSplitter* const splitter;
    const std::vector<CMediaType> mediaTypes;
    const LONG bufferCount;
    // Set with the connection, while stopped; read by the delivery thread.
    ComPtr<CPacketAllocator> packetAllocator;
    PacketQueue queue;
    RelaxedAtomic<HRESULT> deliverResult{S_OK};
    RelaxedAtomic<bool> inFlush{false};
    RelaxedAtomic<bool> flushCompleted{false};
    CAMEvent endFlushEvent{TRUE}; // manual reset; signalled except during a flush
    // The delivery thread's idle wait and its wake-up. A wake-up that is missed (the flag
    // read stale) only leaves the thread to its timeout.
    CAMEvent batchQueued;
    RelaxedAtomic<bool> deliveryIdle{false};
    // Set just before the command that ends the delivery thread, with a wake-up, so that the
    // thread does not sit out its idle wait before it sees the command.
    std::atomic<bool> endingDelivery{false};
    RelaxedAtomic<bool> sparseWhileActive{false};
    // Delivery thread only: what it took since it last signalled the waiting worker.
    struct {
        LONG count = 0;
        std::uint64_t bytes = 0;
    } takenSinceSignal;
    // Held while a flush pair goes downstream and around inFlush's changes: the flush of a
    // seek or stop and that of a renegotiation never interleave downstream.
    CCritSec downstreamFlushLock;
    // A pin lock of its own: the delivery thread never takes the filter lock.
    CCritSec changedTypeLock;
    std::unique_ptr<CMediaType> changedType GUARDED_BY(changedTypeLock);
    // Orders a renegotiation's commit against Inactive's decommit: once deactivating, the
    // delivery thread no longer commits the allocator again.
    CCritSec renegotiationLock;
    bool deactivating GUARDED_BY(renegotiationLock) = false;
};
