// The output pin's delivery thread and the delivery of one packet as one sample.
#include "splitter/base_splitter_output_pin.h"

#include "platform/com/com_ptr.h"
#include "platform/win32/sleep.h"
#include "splitter/base_splitter.h"
#include "splitter/sample_timing.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr std::uint64_t kMaxBufferSize = std::numeric_limits<LONG>::max();

// The delivery thread's longest idle wait: how late it notices a command or a packet that
// comes without a batch.
constexpr DWORD kIdleWaitMs = 1;
// A queue that holds this much wakes an idle delivery thread: a few wake-ups per MiB of
// large packets, and a handful per millisecond of small ones at most.
constexpr LONG kBatchBytes = 256 * 1024;
constexpr LONG kBatchCount = 1024;

// Buffers of one and a half times the packet, as far as a buffer size can go.
LONG GrownBufferSize(std::uint64_t size) {
    const std::uint64_t grown = size > kMaxBufferSize ? kMaxBufferSize : size * 3 / 2;
    return static_cast<LONG>(std::min(grown, kMaxBufferSize));
}

std::uint64_t Capacity(IMediaSample* sample) {
    return static_cast<std::uint64_t>(std::max<LONG>(sample->GetSize(), 0));
}

// What a sample says of its packet.
struct SampleMarks {
    REFERENCE_TIME start = kNoTime;
    REFERENCE_TIME stop = kNoTime;
    BOOL discontinuity = FALSE;
    BOOL syncPoint = FALSE;
};

// The times and flags of `marks` on `sample`, with no media times. A `fresh` sample (one of
// the pin's own allocator) comes with no times, flags or type: only what is set needs a
// call.
HRESULT Mark(IMediaSample& sample, SampleMarks marks, bool fresh) {
    HRESULT hr = S_OK;
    if (marks.start != kNoTime) {
        hr = sample.SetTime(&marks.start, &marks.stop);
    } else if (!fresh) {
        hr = sample.SetTime(nullptr, nullptr);
    }
    if (hr == S_OK && !fresh) {
        hr = sample.SetMediaTime(nullptr, nullptr);
    }
    if (hr == S_OK && (marks.discontinuity || !fresh)) {
        hr = sample.SetDiscontinuity(marks.discontinuity);
    }
    if (hr == S_OK && (marks.syncPoint || !fresh)) {
        hr = sample.SetSyncPoint(marks.syncPoint);
    }
    const BOOL preroll = IsPrerollTime(marks.start) ? TRUE : FALSE;
    if (hr == S_OK && (preroll || !fresh)) {
        hr = sample.SetPreroll(preroll);
    }
    return hr;
}

} // namespace

// The delivery state was reset by Active before the thread started.
DWORD CBaseSplitterOutputPin::ThreadProc() {
    for (;;) {
        WaitForBatch();
        if (endingDelivery || CheckRequest(nullptr)) {
            break;
        }
        DeliverQueued();
    }
    GetRequest(); // the ending command, posted just after endingDelivery was set
    Reply(0);
    return 0;
}

void CBaseSplitterOutputPin::WaitForBatch() {
    deliveryIdle = true;
    batchQueued.Wait(kIdleWaitMs);
    deliveryIdle = false;
}

void CBaseSplitterOutputPin::WakeDeliveryForBatch(bool endOfStream) {
    if (!deliveryIdle) {
        return;
    }
    if (endOfStream || queue.Count() >= kBatchCount || queue.ByteSize() >= kBatchBytes) {
        deliveryIdle = false; // one wake-up for each idle wait
        batchQueued.Set();
    }
}

// The same batch that wakes an idle delivery thread wakes a waiting worker, and so does a
// queue running dry, which the flow control admits at once.
void CBaseSplitterOutputPin::NoteTakenWhileProducerWaits(const Packet* taken) {
    ++takenSinceSignal.count;
    takenSinceSignal.bytes += taken ? taken->PayloadSize() : 0;
    if (takenSinceSignal.count >= kBatchCount || takenSinceSignal.bytes >= kBatchBytes ||
        queue.Count() < kDryCount) {
        takenSinceSignal = {};
        splitter->QueueSpace().Signal();
    }
}

void CBaseSplitterOutputPin::DeliverQueued() {
    for (;;) {
        PacketQueue::Head head = queue.TakeHead();
        if (head.count > 0 && splitter->QueueSpace().Waiting()) {
            NoteTakenWhileProducerWaits(head.element.get());
        }
        if (deliverResult == S_OK && head.count > 0) {
            // Written only when set: the worker reads deliverResult, on the same cache line,
            // at every packet.
            if (flushCompleted) {
                flushCompleted = false;
            }
            const HRESULT hr =
                head.element ? SendPacket(std::move(head.element)) : DeliverEndOfStream();
            // Only a failure waits out a flush in progress, as failures caused by a flush
            // do not count; a flush empties the queue and refuses pushes until it ends.
            if (hr != S_OK) {
                endFlushEvent.Wait();
                if (!flushCompleted) {
                    deliverResult = hr;
                    splitter->QueueSpace().Signal();
                    return;
                }
            }
        }
        // Otherwise a popped packet is discarded undelivered as `head` goes.
        if (head.count < 2) {
            return;
        }
    }
}

HRESULT CBaseSplitterOutputPin::SendPacket(PacketPtr packet) {
    if (!packet) {
        return E_POINTER;
    }
    if (packet->IsEmpty()) {
        return S_OK;
    }
    SampleMarks marks{packet->startTime, packet->stopTime, packet->discontinuity,
                      packet->syncPoint};
    if (marks.start != kNoTime) {
        double playbackRate = 1.0;
        if (SUCCEEDED(splitter->GetRate(&playbackRate))) {
            marks.start = ScaleTimeByRate(marks.start, playbackRate);
            marks.stop = ScaleTimeByRate(marks.stop, playbackRate);
        }
    }
    std::unique_ptr<CMediaType> changed = std::move(packet->mediaType);

    ComPtr<IMediaSample> sample;
    const bool fresh = LendsPackets();
    HRESULT hr = fresh ? LendToSample(std::move(packet), sample) : CopyToSample(*packet, sample);
    if (hr != S_OK || !sample) {
        return hr;
    }
    hr = Mark(*sample.Get(), marks, fresh);
    if (hr == S_OK && changed) {
        hr = sample->SetMediaType(changed.get());
    }
    if (hr == S_OK) {
        hr = Deliver(sample.Get());
    }
    if (hr == S_OK && changed) {
        AdoptChangedType(std::move(changed));
    }
    return hr;
}

// Waits for a free sample as a copy would wait for a buffer: downstream holds at most as
// many packets as the allocator has samples.
HRESULT CBaseSplitterOutputPin::LendToSample(PacketPtr packet, ComPtr<IMediaSample>& sample) {
    return packetAllocator->GetPacketSample(packet, sample.Receive());
}

HRESULT CBaseSplitterOutputPin::CopyToSample(const Packet& packet, ComPtr<IMediaSample>& sample) {
    const std::uint64_t size = packet.Size();
    HRESULT hr = GetDeliveryBuffer(sample.Receive(), nullptr, nullptr, 0);
    if (hr != S_OK) {
        return hr;
    }
    if (size > Capacity(sample.Get())) {
        sample.Reset();
        hr = GrowAllocator(size);
        if (hr == S_OK) {
            hr = GetDeliveryBuffer(sample.Receive(), nullptr, nullptr, 0);
        }
        if (hr != S_OK) {
            return hr;
        }
        // An allocator that granted less than asked: the packet is not split or cut.
        if (size > Capacity(sample.Get())) {
            return VFW_E_BUFFER_OVERFLOW;
        }
    }
    BYTE* buffer = nullptr;
    hr = sample->GetPointer(&buffer);
    if (FAILED(hr)) {
        return hr;
    }
    if (!buffer) {
        sample.Reset();
        return S_OK;
    }
    std::memcpy(buffer, packet.Data(), static_cast<std::size_t>(size));
    return sample->SetActualDataLength(static_cast<LONG>(size));
}

void CBaseSplitterOutputPin::AdoptChangedType(std::unique_ptr<CMediaType> type) {
    CAutoLock guard(&changedTypeLock);
    changedType = std::move(type);
}

void CBaseSplitterOutputPin::ForgetChangedType() {
    CAutoLock guard(&changedTypeLock);
    changedType.reset();
}

STDMETHODIMP CBaseSplitterOutputPin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    {
        CAutoLock guard(&changedTypeLock);
        if (type && changedType && IsConnected()) {
            return CopyMediaType(type, changedType.get());
        }
    }
    return CBaseOutputPin::ConnectionMediaType(type);
}

HRESULT CBaseSplitterOutputPin::BreakConnect() {
    ForgetChangedType();
    packetAllocator.Reset();
    return CBaseOutputPin::BreakConnect();
}

HRESULT CBaseSplitterOutputPin::GrowAllocator(std::uint64_t size) {
    IMemAllocator* allocator = Allocator();
    if (!allocator) {
        return VFW_E_NO_ALLOCATOR;
    }
    ALLOCATOR_PROPERTIES properties{};
    HRESULT hr = allocator->GetProperties(&properties);
    if (hr != S_OK) {
        return hr;
    }
    properties.cbBuffer = GrownBufferSize(size);
    if (properties.cBuffers > 1) {
        hr = FlushDownstreamForRenegotiation();
        if (hr != S_OK) {
            return hr;
        }
    }
    CAutoLock renegotiation(&renegotiationLock);
    if (deactivating) {
        return VFW_E_NOT_COMMITTED; // Inactive decommitted it for good
    }
    hr = allocator->Decommit();
    if (hr == S_OK) {
        ALLOCATOR_PROPERTIES actual{};
        hr = allocator->SetProperties(&properties, &actual);
    }
    if (hr == S_OK) {
        hr = allocator->Commit();
    }
    return hr;
}

// Downstream may hold samples of the other buffers; its flush hands them back. During a flush
// of this pin's (a seek or a stop) downstream is flushing already and has handed them back,
// and a pair sent now would end that flush before its owner does; the lock keeps the pair
// from falling between the owner's begin and end.
HRESULT CBaseSplitterOutputPin::FlushDownstreamForRenegotiation() {
    CAutoLock flushGuard(&downstreamFlushLock);
    IPin* peer = GetConnected();
    if (!peer || inFlush) {
        return S_OK;
    }
    HRESULT hr = peer->BeginFlush();
    if (hr == S_OK) {
        hr = peer->EndFlush();
    }
    return hr;
}
