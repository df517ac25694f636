#include "splitter/base_splitter.h"

#include "splitter/base_splitter_input_pin.h"
#include "splitter/base_splitter_output_pin.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace {

// Set while the filter is being destroyed, so that references taken and dropped during the
// shutdown cannot delete it a second time.
constexpr LONG kDestroying = 1 << 30;

} // namespace

CBaseSplitter::CBaseSplitter(LPCSTR objectName, LPUNKNOWN outer, HRESULT* phr, REFCLSID clsid)
    : CBaseFilter(objectName, outer, this, clsid, phr) {
    if (phr) {
        *phr = S_OK;
    }
    try {
        inputPin = std::make_unique<CBaseSplitterInputPin>("CBaseSplitterInputPin", this, this, phr,
                                                           WIDE("Input"));
    } catch (const std::bad_alloc&) {
        inputPin.reset(); // the filter has no input pin
    }
}

CBaseSplitter::~CBaseSplitter() {
    CAutoLock guard(this);
    if (ThreadExists()) {
        CallWorker(CMD_EXIT);
        Close();
    }
}

STDMETHODIMP CBaseSplitter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    *object = nullptr;
    if (IsEqualIID(iid, IID_ISnapThumb)) {
        return GetInterface(static_cast<ISnapThumb*>(this), object);
    }
    if (IsEqualIID(iid, IID_IMediaSeeking)) {
        return GetInterface(static_cast<IMediaSeeking*>(this), object);
    }
    if (IsEqualIID(iid, IID_IVTSeekingProperty)) {
        return GetInterface(static_cast<IVTSeekingProperty*>(this), object);
    }
    if (IsEqualIID(iid, IID_IVTFLVBackdoor)) {
        return GetInterface(static_cast<IVTFLVBackdoor*>(this), object);
    }
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

STDMETHODIMP_(ULONG) CBaseSplitter::NonDelegatingAddRef() {
    return static_cast<ULONG>(references.fetch_add(1, std::memory_order_relaxed) + 1);
}

STDMETHODIMP_(ULONG) CBaseSplitter::NonDelegatingRelease() {
    const LONG count = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) {
        references.store(kDestroying, std::memory_order_relaxed);
        // The worker runs the subclass's demux code, so it must end before the subclass part
        // of the object is destroyed, not in this class's destructor.
        EndStreaming();
        delete this;
    }
    return static_cast<ULONG>(count < 0 ? 0 : count);
}

void CBaseSplitter::EndStreaming() {
    CAutoLock guard(this);
    if (ThreadExists() || !IsStopped()) {
        Stop();
    }
}

// COM's rule: a pin stays valid while anyone holds it. Pins still held stay for a later
// rebuild or the filter's end (every reference on a pin holds the filter too), so the list
// keeps at most the pins held now and those retired by the last rebuild.
void CBaseSplitter::DestroyReleasedPins() {
    std::erase_if(retiredOutputPins, [](const auto& pin) { return !pin->IsReferenced(); });
}

int CBaseSplitter::GetPinCount() {
    return outputPinCount + (inputPin ? 1 : 0);
}

CBasePin* CBaseSplitter::GetPin(int n) {
    CAutoLock guard(this);
    const int outputs = static_cast<int>(outputPins.size());
    if (n >= 0 && n < outputs) {
        return outputPins[static_cast<std::size_t>(n)].get();
    }
    if (n == outputs) {
        return inputPin.get();
    }
    return nullptr;
}

STDMETHODIMP CBaseSplitter::Stop() {
    CAutoLock guard(this);
    DeliverBeginFlush();
    if (ThreadExists()) {
        CallWorker(CMD_EXIT);
        Close();
    }
    // Only now: the worker's last cycle could have taken a request made before its end.
    resendParameterSets = 1;
    // The pins' delivery threads end while downstream still flushes, so a downstream that
    // blocks in Receive until it is stopped itself cannot hold them, and a packet taken
    // before the flush cannot reach it once the flush has ended.
    const HRESULT hr = CBaseFilter::Stop();
    DeliverEndFlush();
    return hr;
}

STDMETHODIMP CBaseSplitter::Pause() {
    CAutoLock guard(this);
    const bool wasStopped = IsStopped();
    const HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr)) {
        return hr;
    }
    if (wasStopped) {
        Create(); // nothing happens when the worker exists already
    }
    return S_OK;
}

STDMETHODIMP CBaseSplitter::Run(REFERENCE_TIME start) {
    CAutoLock guard(this);
    return CBaseFilter::Run(start);
}

HRESULT CBaseSplitter::CompleteConnect(PIN_DIRECTION direction, CBaseSplitterInputPin* pin) {
    if (direction != PINDIR_INPUT) {
        return S_OK;
    }
    if (!pin) {
        return E_POINTER;
    }
    const ComPtr<IAsyncReader> reader(pin->Reader());
    if (!reader) {
        return VFW_E_NOT_CONNECTED;
    }
    return Rediscover(reader.Get());
}

HRESULT CBaseSplitter::Rediscover(IAsyncReader* reader) {
    HRESULT hr = DeleteOutputs();
    if (SUCCEEDED(hr)) {
        try {
            hr = CreateOutputs(reader);
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
    }
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CBaseSplitter::DeleteOutputs() {
    duration = 0;
    CAutoLock guard(this);
    DestroyReleasedPins();
    if (!IsStopped()) {
        return VFW_E_NOT_STOPPED;
    }
    try {
        retiredOutputPins.reserve(retiredOutputPins.size() + outputPins.size());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY; // nothing changed yet
    }
    for (const auto& pin : outputPins) {
        if (IPin* peer = pin->GetConnected()) {
            peer->Disconnect();
        }
        pin->Disconnect();
    }
    // The capacity is reserved: moving the owners over cannot throw.
    std::move(outputPins.begin(), outputPins.end(), std::back_inserter(retiredOutputPins));
    outputPins.clear();
    outputPinCount = 0;
    IncrementPinVersion();
    CAutoLock mapGuard(&pinMapLock);
    pinByTrack.clear();
    hevcId13Seen = 0;
    hevcSeen = 0;
    ReleaseReader();
    return S_OK;
}
