/*
 * Carries samples and stream events from a filter to the pin downstream: samples go through the
 * IMemInputPin that CheckConnect stores, events through the IPin the base class records.
 * Connecting fills the state in order: CheckConnect obtains the peer's interface, then
 * CompleteConnect negotiates an allocator through it. Active must commit that allocator before
 * GetDeliveryBuffer can hand out samples, and BreakConnect drops both references.
 */
#include "platform/baseclasses/base_output_pin.h"

#include "platform/baseclasses/mem_allocator.h"

CBaseOutputPin::CBaseOutputPin(LPCSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                               LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, phr, pinName, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() = default;

HRESULT CBaseOutputPin::Active() {
    if (!allocator) {
        return VFW_E_NO_ALLOCATOR;
    }
    return allocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
    if (!allocator) {
        return VFW_E_NO_ALLOCATOR;
    }
    return allocator->Decommit();
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pin) {
    HRESULT hr = CBasePin::CheckConnect(pin);
    if (FAILED(hr)) {
        return hr;
    }
    ComPtr<IMemInputPin> memInput;
    hr = pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(memInput.Receive()));
    if (FAILED(hr)) {
        return hr;
    }
    // A peer may report success yet give no pointer; refusing here keeps DecideAllocator from
    // meeting a null pin later.
    if (!memInput) {
        return E_NOINTERFACE;
    }
    // Stored only after the checks have passed. AttemptConnection calls BreakConnect on a later
    // failure, so a refused type does not leave the interface behind.
    inputPin = memInput;
    return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
    // Either pointer may be null, since this also runs after attempts that failed early. Decommit
    // comes first because the downstream pin may hold its own reference, so releasing ours alone
    // would not end the allocator's use.
    if (allocator) {
        allocator->Decommit();
        allocator.Reset();
    }
    inputPin.Reset();
    return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
    IMemAllocator* decided = nullptr;
    const HRESULT hr = DecideAllocator(inputPin.Get(), &decided);
    if (FAILED(hr)) {
        return hr;
    }
    allocator = ComPtr<IMemAllocator>::Attach(decided);
    return S_OK;
}

HRESULT CBaseOutputPin::TryAllocator(IMemInputPin* pin, IMemAllocator* candidate, BOOL readOnly) {
    ALLOCATOR_PROPERTIES requirements{};
    if (FAILED(pin->GetAllocatorRequirements(&requirements))) {
        // A failed call may have written part of the structure, so it is cleared again and
        // DecideBufferSize sees no requirements.
        requirements = ALLOCATOR_PROPERTIES{};
    }
    if (requirements.cbAlign == 0) {
        requirements.cbAlign = 1;
    }
    // The size is settled before the peer hears of the allocator, so a candidate refused here is
    // not announced.
    const HRESULT hr = DecideBufferSize(candidate, &requirements);
    if (FAILED(hr)) {
        return hr;
    }
    return pin->NotifyAllocator(candidate, readOnly);
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** out) {
    if (!pin || !out) {
        return E_POINTER;
    }
    *out = nullptr;
    ComPtr<IMemAllocator> candidate;
    HRESULT hr = pin->GetAllocator(candidate.Receive());
    if (SUCCEEDED(hr) && candidate) {
        // Failure is not final: if the peer's allocator refuses the properties, for instance,
        // control falls through to InitAllocator and this result is overwritten.
        hr = TryAllocator(pin, candidate.Get(), FALSE);
        if (SUCCEEDED(hr)) {
            *out = candidate.Detach();
            return S_OK;
        }
    }
    hr = InitAllocator(candidate.Receive());
    if (FAILED(hr)) {
        return hr;
    }
    if (!candidate) {
        return VFW_E_NO_ALLOCATOR;
    }
    hr = TryAllocator(pin, candidate.Get(), FALSE);
    if (FAILED(hr)) {
        return hr;
    }
    *out = candidate.Detach();
    return S_OK;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                          REFERENCE_TIME* stop, DWORD flags) {
    if (!allocator) {
        if (sample) {
            *sample = nullptr;
        }
        return VFW_E_NO_ALLOCATOR;
    }
    return allocator->GetBuffer(sample, start, stop, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
    if (!inputPin) {
        return VFW_E_NOT_CONNECTED;
    }
    return inputPin->Receive(sample);
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** out) {
    if (!out) {
        return E_POINTER;
    }
    // The pointer goes to the caller even when creation fails, so *out does not stay unset.
    ComPtr<IMemAllocator> created;
    const HRESULT hr = CMemAllocator::CreateInstance(created);
    *out = created.Detach();
    return hr;
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
    IPin* peer = GetConnected();
    return peer ? peer->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
    IPin* peer = GetConnected();
    return peer ? peer->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
    IPin* peer = GetConnected();
    return peer ? peer->EndFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    IPin* peer = GetConnected();
    return peer ? peer->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

STDMETHODIMP CBaseOutputPin::EndOfStream() {
    return E_UNEXPECTED;
}

STDMETHODIMP CBaseOutputPin::BeginFlush() {
    return E_UNEXPECTED;
}

STDMETHODIMP CBaseOutputPin::EndFlush() {
    return E_UNEXPECTED;
}
