/*
 * Provides the receiving end of a pin connection: it agrees on an allocator with the upstream side
 * and decides whether each incoming sample may be processed. The allocator is created on demand or
 * set by NotifyAllocator, and is decommitted by Inactive and BreakConnect. `flushing` is raised
 * and lowered by the flush calls and makes CheckReceived turn samples away.
 */
#include "platform/baseclasses/base_input_pin.h"

#include "platform/baseclasses/mem_allocator.h"

CBaseInputPin::CBaseInputPin(LPCSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                             LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, phr, pinName, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() = default;

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IMemInputPin)) {
        return GetInterface(static_cast<IMemInputPin*>(this), object);
    }
    return CBasePin::NonDelegatingQueryInterface(iid, object);
}

STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator** out) {
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    CAutoLock guard(PinLock());
    // Created on first demand; later calls return the same allocator until NotifyAllocator
    // replaces it or BreakConnect drops it.
    if (!allocator) {
        const HRESULT hr = CMemAllocator::CreateInstance(allocator);
        if (FAILED(hr)) {
            return hr;
        }
    }
    *out = allocator.Get();
    (*out)->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator* notified, BOOL notifiedReadOnly) {
    if (!notified) {
        return E_POINTER;
    }
    CAutoLock guard(PinLock());
    allocator = ComPtr<IMemAllocator>(notified);
    readOnly.store(notifiedReadOnly != FALSE);
    return S_OK;
}

STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) {
    return E_NOTIMPL;
}

STDMETHODIMP CBaseInputPin::Receive(IMediaSample* sample) {
    AM_MEDIA_TYPE* attached = nullptr;
    const HRESULT hr = CheckReceived(sample, attached);
    // Runs whatever the check returned, because CheckReceived may hand over a media type even when
    // it rejects the sample.
    DeleteMediaType(attached);
    return hr;
}

HRESULT CBaseInputPin::CheckReceived(IMediaSample* sample, AM_MEDIA_TYPE*& attached) {
    attached = nullptr;
    if (!sample) {
        return E_POINTER;
    }
    // Tested before the stopped state, so a sample arriving during a flush gets S_FALSE and not an
    // error.
    if (IsFlushing()) {
        return S_FALSE;
    }
    if (IsStopped()) {
        return VFW_E_WRONG_STATE;
    }
    if (sample->GetMediaType(&attached) != S_OK) {
        attached = nullptr; // not ours to delete
        return S_OK;
    }
    if (!attached) {
        return S_OK;
    }
    CMediaType changed;
    const HRESULT copied = changed.Set(*attached);
    if (FAILED(copied)) {
        return copied;
    }
    // Only an exact S_OK accepts the new type; S_FALSE from CheckMediaType is a refusal too.
    return CheckMediaType(&changed) == S_OK ? S_OK : VFW_E_INVALIDMEDIATYPE;
}

STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) {
    if (!processed) {
        return E_POINTER;
    }
    *processed = 0;
    if (count > 0 && !samples) {
        return E_POINTER;
    }
    HRESULT hr = S_OK;
    for (LONG i = 0; i < count; ++i) {
        hr = Receive(samples[i]);
        // S_FALSE ends the batch as well. If the third of five samples gets it, `*processed` is 2
        // and S_FALSE is returned.
        if (hr != S_OK) {
            break;
        }
        ++*processed;
    }
    return hr;
}

STDMETHODIMP CBaseInputPin::ReceiveCanBlock() {
    return S_OK;
}

STDMETHODIMP CBaseInputPin::BeginFlush() {
    flushing.store(true);
    return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush() {
    flushing.store(false);
    return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
    // Ends a flush that is still open, so that it does not turn samples away after the next start.
    flushing.store(false);
    if (!allocator) {
        return VFW_E_NO_ALLOCATOR;
    }
    return allocator->Decommit();
}

HRESULT CBaseInputPin::BreakConnect() {
    if (allocator) {
        // Dropping our reference would not decommit an allocator that others still hold, so this
        // is done explicitly first.
        allocator->Decommit();
        allocator.Reset();
    }
    return S_OK;
}
