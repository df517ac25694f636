// CBaseSplitter: the format-independent half of a splitter filter.
//
// The filter pulls a byte stream through its one input pin, lets the subclass discover the
// streams (one output pin each), and runs a worker thread from Pause to Stop that positions,
// demultiplexes and routes packets into the output pins' queues; each output pin's own
// thread delivers them downstream.
//
// Threads and locks. Application threads connect, change state, seek and set the private
// controls. The worker thread runs DemuxInit, DemuxSeek, DemuxLoop and the routing. Locks in
// this order: the filter lock (this object, re-entrant, shared with every pin), pinMapLock,
// then each queue's lock. The worker and the delivery threads never take the filter lock:
// the threads that hold it (Stop, seeks, the destructor) wait for them.
//
// Commands reach the worker through the CAMThread hand-shake: the sender blocks until the
// worker replies.
#pragma once

#include "platform/baseclasses/am_event.h"
#include "platform/baseclasses/am_thread.h"
#include "platform/baseclasses/base_filter.h"
#include "platform/baseclasses/crit_sec.h"
#include "platform/sdk/async_reader.h"
#include "platform/sdk/dshow_interfaces.h"
#include "splitter/flow_control.h"
#include "splitter/packet.h"
#include "splitter/packet_pool.h"
#include "splitter/private_interfaces.h"
#include "splitter/queue_space_signal.h"
#include "splitter/relaxed_atomic.h"
#include "splitter/seek_request.h"
#include "splitter/stream_recency.h"
#include "splitter/track_pin_cache.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

class CBaseSplitterInputPin;
class CBaseSplitterOutputPin;
class CSynchronousDemuxer;
class IPacketSink;

// Worker commands; every non-zero command is served like CMD_SEEK.
enum WorkerCommand : DWORD {
    CMD_EXIT = 0,
    CMD_SEEK = 1,
};

class CBaseSplitter : public CBaseFilter,
                      public CCritSec,
                      public CAMThread,
                      public IMediaSeeking,
                      public IVTSeekingProperty,
                      public IVTFLVBackdoor,
                      public ISnapThumb {
public:
    // `outer` for aggregation; `phr`, when given, is set to S_OK. Without memory for the
    // input pin the filter simply has none.
    CBaseSplitter(LPCSTR objectName, LPUNKNOWN outer, HRESULT* phr, REFCLSID clsid);
    ~CBaseSplitter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    // Before the last reference goes, a filter that still streams is stopped, while the
    // subclass whose code the worker thread runs still exists.
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    // Output pins first, in creation order, then the input pin.
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    // IMediaFilter. Stop runs its steps in every state: flush, end the worker, end the
    // flush, deactivate the pins. Pause from stopped starts the worker after the pins.
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;

    // IMediaSeeking (reference time only). Only SetPositions takes a lock.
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

    // The private controls: single stores, no lock, in any state unless stated.
    STDMETHODIMP SetSeekingProperty(LONG value) override;
    // A null `value` for a known id gives E_POINTER and changes nothing.
    STDMETHODIMP SetParameter(LONG id, LONG* value) override;
    // Both VFW_E_WRONG_STATE unless stopped.
    STDMETHODIMP SetThumbnailMode(BYTE enable) override;
    STDMETHODIMP SetThumbnailOption(BYTE enable) override;
    STDMETHODIMP_(void) Reserved() override;

    // Called by the input pin when its connection completes, on the connecting thread under
    // the filter lock: removes the old output pins and runs stream discovery.
    [[nodiscard]] HRESULT CompleteConnect(PIN_DIRECTION direction, CBaseSplitterInputPin* pin);
    // Disconnects and retires the output pins and lets the subclass drop its reader.
    // VFW_E_NOT_STOPPED unless stopped (duration is reset and the pins retired earlier that
    // no one holds are destroyed even then).
    [[nodiscard]] virtual HRESULT DeleteOutputs();
    // A seek request from the filter's or a pin's IMediaSeeking; `caller` is that object's
    // address, only compared. Holds the filter lock for the whole hand-shake with the
    // worker. S_OK whatever happens (E_OUTOFMEMORY only when the request cannot be recorded).
    virtual HRESULT SetPositionsInternal(const void* caller, LONGLONG* current, DWORD currentFlags,
                                         LONGLONG* stop, DWORD stopFlags);

    // Producer side, worker thread only. Called by the output pins' EnqueuePacket: whether the
    // producer may add data to `target`; tunes the delivery threads' priorities on the way.
    bool QueuesNeedData(const CBaseSplitterOutputPin* target);
    // The worker's wait for room in the queues, which the output pins signal.
    QueueSpaceSignal& QueueSpace() { return queueSpace; }

    // Shared with the output pins' packet allocators, whose samples may outlive the filter.
    const std::shared_ptr<PacketPool>& SharedPacketPool() const { return packetPool; }

protected:
    // Stream discovery: on the connecting thread, under the filter lock, stopped, with no
    // output pins left. Creates and attaches one output pin per stream and sets duration,
    // newStart, newStop, segmentStop and currentPosition. A failure fails the connection.
    [[nodiscard]] virtual HRESULT CreateOutputs(IAsyncReader* reader) = 0;
    // Once on the worker thread before the first cycle; false: the worker never demuxes.
    [[nodiscard]] virtual bool DemuxInit() = 0;
    // On the worker thread at the start of every cycle, while a seeking thread may wait:
    // positions the reader for `start`.
    virtual void DemuxSeek(REFERENCE_TIME start) = 0;
    // On the worker thread after the new segment was announced: routes packets until the
    // data or the segment ends, routing fails, or a command is pending (CheckRequest between
    // packets and while waiting for data). True ends the cycle; false asks to be called
    // again (not while a command is pending).
    [[nodiscard]] virtual bool DemuxLoop() = 0;
    // Inside DeleteOutputs, under the filter lock and pinMapLock: drop the reader.
    virtual void ReleaseReader() REQUIRES(this, pinMapLock) = 0;

    // Discovery: registers `pin` for `trackNumber` and takes ownership. E_INVALIDARG for an
    // empty pin, E_OUTOFMEMORY when it cannot be recorded (the pin is then destroyed). A
    // second pin for a track replaces the first in the map; both stay output pins.
    [[nodiscard]] HRESULT AttachOutputPin(DWORD trackNumber,
                                          std::unique_ptr<CBaseSplitterOutputPin> pin);
    CBaseSplitterOutputPin* FindOutputPin(DWORD trackNumber);
    // Worker thread: re-bases a timed packet on the segment, marks the first packet of each
    // track after a start or seek as a discontinuity, and queues it in its pin. S_OK when
    // queued (or refused while other active pins remain), S_FALSE when dropped, else the
    // failure of the last active pin. The demux loop goes on while the result is not
    // negative. Throws std::bad_alloc.
    [[nodiscard]] HRESULT RoutePacket(PacketPtr packet);
    // Worker thread: a packet for the demux loop, from the filter's pool of delivered ones
    // (see PacketPool). Throws std::bad_alloc.
    PacketPtr AcquirePacket(std::uint64_t payloadBytes) {
        return packetPool->Acquire(payloadBytes);
    }

    // Filter-level flush: every output pin's begin flush / end flush, in order. The state
    // that a seek resets is reset by the worker when it takes the command (see RunCycle).
    void DeliverBeginFlush();
    void DeliverEndFlush();

    // Shared state. Fields that several threads touch without a lock are relaxed atomics.
    RelaxedAtomic<REFERENCE_TIME> duration{0};
    RelaxedAtomic<REFERENCE_TIME> segmentStart{0}; // worker thread
    RelaxedAtomic<REFERENCE_TIME> segmentStop{0};  // written by the worker, reported anywhere
    RelaxedAtomic<REFERENCE_TIME> currentPosition{0};
    RelaxedAtomic<REFERENCE_TIME> newStart{0};
    RelaxedAtomic<REFERENCE_TIME> newStop{0};
    // Read by the delivery threads at every packet: kept off the cache line of the fields
    // above, which the worker writes at every packet.
    alignas(64) RelaxedAtomic<double> rate{1.0};
    // Carried for the FLV layer. The framework sets or resets these (the private controls, a
    // seek or flush, DeleteOutputs) and, but for keyframeSeek, never reads them; CFLVSplitter
    // reads them where noted.
    //
    // Metadata values, written and read by discovery only: flv/discovery.cpp, and the media
    // type builders (flv/audio_media_type.cpp, flv/video_media_type.cpp) through
    // FilterMetadataValues.
    double frameRate = 1.0;
    double audioDataRate = 1.0;
    double videoDataRate = 1.0;
    double height = 0.0;
    double width = 0.0;
    // One-shot, set by SetSeekingProperty: the next seek (flv/seeking.cpp) prefers a keyframe
    // within keyframeSeekWindow of the target. Cleared there by an indexed seek, or by
    // RoutePacket at the next timed packet, which it also re-bases.
    RelaxedAtomic<LONG> keyframeSeek{0};
    const REFERENCE_TIME keyframeSeekWindow = 20'000'000;
    // Thumbnail mode, set while stopped: discovery skips audio (flv/discovery.cpp) and
    // HandOn (flv/demux_loop.cpp) passes video from the first keyframe on, moved back by
    // thumbnailTimeOffset. A seek resets the keyframe and the offset.
    RelaxedAtomic<bool> thumbnailMode{false};
    RelaxedAtomic<bool> thumbnailOption{false}; // recorded; the FLV layer does not use it
    // Per segment, like resendParameterSets: written on the worker, which resets them as it
    // takes a seek (ResetSegmentState).
    RelaxedAtomic<bool> thumbnailKeyframeSeen{false};
    RelaxedAtomic<REFERENCE_TIME> thumbnailTimeOffset{0};
    // Start-code output, set through SetParameter: read by the media type builders
    // (flv/video_media_type.cpp) and ProduceTag (flv/demux_loop.cpp); discovery overrides
    // hevcAnnexB for what the stream carries (flv/discovery.cpp).
    RelaxedAtomic<LONG> avcAnnexB{0};
    RelaxedAtomic<LONG> hevcAnnexB{0};
    // Set again on the worker at the start of the cycle that serves a seek
    // (ResetSegmentState), and by Stop once the worker has ended: the producers
    // (flv/demux_loop.cpp) put the parameter sets before the next packet and clear it.
    RelaxedAtomic<LONG> resendParameterSets{1};
    // Which HEVC signalling discovery found (flv/discovery.cpp), for the IRAP test of the
    // backward seek (flv/seeking.cpp); reset by DeleteOutputs.
    RelaxedAtomic<LONG> hostHevcAnnexB{0}; // as the host last set it; discovery starts from it
    RelaxedAtomic<LONG> hevcId13Seen{0};
    RelaxedAtomic<LONG> hevcSeen{0};
    // The flow control's time bound (see flow_control.h), set through SetParameter; 0 turns
    // it off. Read by the worker at every admission.
    RelaxedAtomic<REFERENCE_TIME> queueTimeBound{kDefaultQueueTimeBound};

    // Guards pinByTrack and the appends to outputPins.
    CCritSec pinMapLock;

private:
    friend class CSynchronousDemuxer;

    DWORD ThreadProc() override;
    // One worker cycle up to the end-of-stream markers; `serving` when it answers a command.
    void RunCycle(bool serving);
    // The cycle's steps: the segment from newStart to newStop and DemuxSeek, then the
    // announcement and the demux loop.
    void PositionSegment(bool serving);
    void DemuxSegment();
    // CompleteConnect's work: the old outputs go, the streams of `reader` are discovered.
    [[nodiscard]] HRESULT Rediscover(IAsyncReader* reader);
    // Worker thread, at the start of a cycle that serves a command: the state of the old
    // segment's thumbnail and parameter sets goes.
    void ResetSegmentState();
    void AnnounceSegment();
    void QueueEndOfStream();
    void ApplyDeliveryPriority(PriorityChange change);
    // Worker thread: the flow-control decision for a packet to `target`, and one active pin's
    // level as it sees it (`bound` is the queue time bound).
    FlowDecision DecideFlow(const CBaseSplitterOutputPin* target);
    QueueLevel LevelOf(const CBaseSplitterOutputPin* pin, const CBaseSplitterOutputPin* target,
                       REFERENCE_TIME bound) const;
    // Inline: the routing and the flow control ask at every packet.
    bool IsActivePin(const CBaseSplitterOutputPin* pin) const {
        return std::find(activePins.begin(), activePins.end(), pin) != activePins.end();
    }
    void DropActivePin(const CBaseSplitterOutputPin* pin);
    // FindOutputPin for the router: from routedPins, refilled when the pin version moved.
    CBaseSplitterOutputPin* FindRoutedPin(DWORD trackNumber);
    // Under the filter lock: destroys the retired pins that no one holds any more.
    void DestroyReleasedPins();
    // Stop() while the filter streams; used when the last reference goes.
    void EndStreaming();

    // Declared before the pins: their queues and threads hand packets back to it until they
    // are destroyed; samples still held downstream keep it through their allocator.
    const std::shared_ptr<PacketPool> packetPool = std::make_shared<PacketPool>();
    std::unique_ptr<CBaseSplitterInputPin> inputPin;
    // All output pins in creation order. Changed only while stopped (no worker exists).
    std::vector<std::unique_ptr<CBaseSplitterOutputPin>> outputPins;
    RelaxedAtomic<int> outputPinCount{0}; // outputPins.size(), for GetPinCount without a lock
    // Worker thread only.
    std::vector<DWORD> discontinuitySent;
    std::vector<CBaseSplitterOutputPin*> activePins;
    std::vector<QueueLevel> queueLevels; // scratch of QueuesNeedData
    StreamRecency recency;               // of the active pins, per cycle
    TrackPinCache routedPins;
    LONG deliveryPriority = kDeliveryPriorityNormal;
    // Set only while a CSynchronousDemuxer drives the filter: every output pin is active and
    // routed packets go here instead of the pins' queues. Null in a graph.
    IPacketSink* packetSink = nullptr;

    CAMEvent resumeEvent{FALSE}; // auto-reset: releases the worker after positioning
    QueueSpaceSignal queueSpace;
    RelaxedAtomic<bool> flushing{false};
    std::unordered_map<DWORD, CBaseSplitterOutputPin*> pinByTrack GUARDED_BY(pinMapLock){17};
    // Pins removed by DeleteOutputs, kept alive while anyone holds them and at least until
    // the next DeleteOutputs.
    std::vector<std::unique_ptr<CBaseSplitterOutputPin>> retiredOutputPins;
    SeekRequestMerger lastSeek GUARDED_BY(this);

    std::atomic<LONG> references{0};
};
