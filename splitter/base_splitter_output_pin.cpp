#include "splitter/base_splitter_output_pin.h"

#include "platform/sdk/media_guids.h"
#include "splitter/base_splitter.h"
#include "splitter/flow_control.h"

#include <algorithm>
#include <new>

CBaseSplitterOutputPin::CBaseSplitterOutputPin(const std::vector<CMediaType>& mediaTypes,
                                               LPCWSTR pinName, CBaseSplitter* filter,
                                               CCritSec* lock, HRESULT* phr, int bufferCount)
    : CBaseOutputPin("CBaseSplitterOutputPin", filter, lock, phr, pinName), splitter(filter),
      mediaTypes(mediaTypes), bufferCount(bufferCount < 2 ? 1 : bufferCount) {}

CBaseSplitterOutputPin::~CBaseSplitterOutputPin() {
    EndDeliveryThread();
}

STDMETHODIMP CBaseSplitterOutputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IMediaSeeking)) {
        return GetInterface(static_cast<IMediaSeeking*>(this), object);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(iid, object);
}

HRESULT CBaseSplitterOutputPin::Active() {
    CAutoLock guard(PinLock());
    const bool starting = IsConnected() && !ThreadExists();
    sparseWhileActive = IsSparseStream();
    if (starting) {
        // Reset before the thread exists rather than on it: the worker starts right after the
        // pins and must not see a refusal left by a flush while stopped; and a seek's flush,
        // which also holds the filter lock, can no longer be undone by a late thread start.
        deliverResult = S_OK;
        inFlush = false;
        flushCompleted = false;
        endFlushEvent.Set();
        SetDeactivating(false);
        endingDelivery = false;
        Create();
    }
    const HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr) && starting) {
        // The filter does not count a pin that failed to activate and so never deactivates
        // it: the thread started here must not outlive the failed Pause.
        EndDeliveryThread();
    }
    return hr;
}

// Decommitted before the thread is ended: a delivery thread waiting for a sample that
// downstream keeps across the flush and the stop wakes with VFW_E_NOT_COMMITTED.
HRESULT CBaseSplitterOutputPin::Inactive() {
    CAutoLock guard(PinLock());
    SetDeactivating(true);
    const HRESULT hr = CBaseOutputPin::Inactive();
    // Stop deactivates within its flush: a delivery that failed meanwhile must not wait for
    // the flush's end, which comes after the thread has ended.
    endFlushEvent.Set();
    EndDeliveryThread();
    return hr;
}

void CBaseSplitterOutputPin::SetDeactivating(bool value) {
    CAutoLock renegotiation(&renegotiationLock);
    deactivating = value;
}

void CBaseSplitterOutputPin::EndDeliveryThread() {
    if (ThreadExists()) {
        endingDelivery = true;
        batchQueued.Set();
        CallWorker(0); // any command ends the delivery thread
        Close();
    }
}

HRESULT CBaseSplitterOutputPin::CheckMediaType(const CMediaType* type) {
    if (!type) {
        return E_POINTER;
    }
    const bool offered = std::any_of(mediaTypes.begin(), mediaTypes.end(),
                                     [type](const CMediaType& own) { return own == *type; });
    return offered ? S_OK : E_INVALIDARG;
}

HRESULT CBaseSplitterOutputPin::GetMediaType(int position, CMediaType* type) {
    if (!type) {
        return E_POINTER;
    }
    CAutoLock guard(PinLock());
    if (position < 0) {
        return E_INVALIDARG;
    }
    if (static_cast<std::size_t>(position) >= mediaTypes.size()) {
        return VFW_S_NO_MORE_ITEMS;
    }
    return type->Set(mediaTypes[static_cast<std::size_t>(position)]);
}

HRESULT CBaseSplitterOutputPin::DecideBufferSize(IMemAllocator* allocator,
                                                 ALLOCATOR_PROPERTIES* request) {
    if (!allocator || !request) {
        return E_POINTER;
    }
    const ULONG sampleSize = CurrentMediaType().GetSampleSize();
    request->cBuffers = bufferCount;
    request->cbBuffer =
        sampleSize <= 1 ? 1 : static_cast<LONG>(std::min<ULONG>(sampleSize, 0x7FFFFFFF));
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

// Downstream is offered the packets themselves first. A pin that insists on its own
// allocator refuses ours in NotifyAllocator (as one that needs a prefix or a wider alignment
// does in effect: ours cannot grant them), and the standard negotiation follows.
HRESULT CBaseSplitterOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
    packetAllocator.Reset();
    if (!pin || !allocator) {
        return E_POINTER;
    }
    ComPtr<CPacketAllocator> own;
    if (SUCCEEDED(CPacketAllocator::Create(splitter->SharedPacketPool(), own)) &&
        SUCCEEDED(TryAllocator(pin, own.Get(), TRUE))) {
        packetAllocator = own;
        *allocator = own.Detach();
        return S_OK;
    }
    return CBaseOutputPin::DecideAllocator(pin, allocator);
}

HRESULT CBaseSplitterOutputPin::DeliverBeginFlush() {
    endFlushEvent.Reset();
    CAutoLock flushGuard(&downstreamFlushLock);
    inFlush = true;
    flushCompleted = false;
    deliverResult = S_FALSE; // before the queue is cleared: see EnqueuePacket
    queue.Clear();
    splitter->QueueSpace().Signal();
    if (!IsConnected()) {
        return S_OK;
    }
    const HRESULT hr = CBaseOutputPin::DeliverBeginFlush();
    if (hr != S_OK) {
        endFlushEvent.Set();
    }
    return hr;
}

HRESULT CBaseSplitterOutputPin::DeliverEndFlush() {
    CAutoLock flushGuard(&downstreamFlushLock);
    if (!ThreadExists()) {
        // The pin stays refusing until its thread starts, but a begin flush passed downstream
        // (Stop on a stopped filter) is closed there, or the downstream pin would refuse
        // every sample of the next run.
        if (inFlush && IsConnected()) {
            CBaseOutputPin::DeliverEndFlush();
        }
        return S_FALSE;
    }
    const HRESULT hr = IsConnected() ? CBaseOutputPin::DeliverEndFlush() : S_OK;
    deliverResult = S_OK;
    inFlush = false;
    flushCompleted = true;
    endFlushEvent.Set();
    return hr;
}

HRESULT CBaseSplitterOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                                  double segmentRate) {
    if (inFlush || !ThreadExists()) {
        return S_FALSE;
    }
    return CBaseOutputPin::DeliverNewSegment(start, stop, segmentRate);
}

bool CBaseSplitterOutputPin::IsSparseStream() {
    const GUID& major = CurrentMediaType().majortype;
    return IsEqualGUID(major, MEDIATYPE_Text) || IsEqualGUID(major, MEDIATYPE_ScriptCommand);
}

bool CBaseSplitterOutputPin::MayQueue() {
    return splitter->QueuesNeedData(this) && PinQueueHasRoom(queue.ByteSize());
}

HRESULT CBaseSplitterOutputPin::EnqueuePacket(PacketPtr packet) {
    if (!ThreadExists()) {
        return S_FALSE;
    }
    QueueSpaceSignal& space = splitter->QueueSpace();
    while (deliverResult == S_OK && !MayQueue()) {
        space.Announce();
        if (deliverResult != S_OK || MayQueue()) {
            space.Withdraw();
            break;
        }
        space.Wait();
    }
    const bool marker = !packet;
    // The state is tested again under the queue's lock: a flush that began after the wait
    // has cleared the queue already and must not be followed by this packet.
    HRESULT seen = S_OK;
    try {
        const bool queued = queue.PushIf(std::move(packet), [this, &seen] {
            seen = deliverResult;
            return seen == S_OK;
        });
        if (!queued) {
            return seen;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    WakeDeliveryForBatch(marker);
    return deliverResult;
}
