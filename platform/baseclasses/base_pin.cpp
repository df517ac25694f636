/*
 * Negotiates a connection between two pins and keeps its result: the referenced peer and the
 * agreed media type. Connect drives it through AgreeMediaType, which picks the candidate types,
 * and AttemptConnection, which runs the hooks CheckConnect, CheckMediaType, SetMediaType and
 * CompleteConnect around the peer's ReceiveConnection. The receiving side runs the same hooks in
 * the same order. Both sides work under the pin lock and undo a failed attempt with
 * ClearConnection and BreakConnect, so the next type starts from an unconnected pin. Segment times
 * have a lock of their own, and references are counted on both the pin and its filter.
 */
#include "platform/baseclasses/base_pin.h"

#include "platform/baseclasses/enum_media_types.h"
#include "platform/baseclasses/wide_name.h"
#include "platform/com/com_ptr.h"
#include "platform/sdk/com_memory.h"

#include <cstring>

namespace {

// A peer's enumerator is outside our control: stop after this many proposals.
constexpr int kMaxProposedTypes = 4096;

// The framework's rule: without a major type or a format type, a type only filters.
bool IsPartiallySpecified(const AM_MEDIA_TYPE& type) {
    // The subtype does not count: a type with a major type and a format type but a null subtype is
    // tried as it stands.
    return IsEqualGUID(type.majortype, GUID_NULL) || IsEqualGUID(type.formattype, GUID_NULL);
}

// The wildcard works one way: GUID_NULL in the wanted type matches anything, but in the actual
// type it does not match a specific GUID.
bool MatchesGuid(REFGUID wanted, REFGUID actual) {
    return IsEqualGUID(wanted, GUID_NULL) || IsEqualGUID(wanted, actual);
}

// Every field the partial type specifies matches; a given format type brings its block.
bool MatchesPartial(const AM_MEDIA_TYPE& candidate, const AM_MEDIA_TYPE& partial) {
    if (!MatchesGuid(partial.majortype, candidate.majortype) ||
        !MatchesGuid(partial.subtype, candidate.subtype) ||
        !MatchesGuid(partial.formattype, candidate.formattype)) {
        return false;
    }
    // Without a format type the block is not compared: a partial type with only a major type
    // accepts each candidate of that major type.
    if (IsEqualGUID(partial.formattype, GUID_NULL)) {
        return true;
    }
    // Sizes are compared first, so memcmp stays within both blocks; the zero test keeps it away
    // from pointers that may be null.
    return partial.cbFormat == candidate.cbFormat &&
           (partial.cbFormat == 0 ||
            std::memcmp(partial.pbFormat, candidate.pbFormat, partial.cbFormat) == 0);
}

} // namespace

CBasePin::CBasePin(LPCSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                   LPCWSTR pinName, PIN_DIRECTION direction)
    : CUnknown(objectName, nullptr, phr), filter(filter), lock(lock),
      name(pinName ? pinName : WIDE("")), direction(direction) {}

CBasePin::~CBasePin() {
    // Only the reference is dropped. BreakConnect is not called: a virtual call from here would no
    // longer reach the derived pin.
    if (IPin* peer = connected.exchange(nullptr)) {
        peer->Release();
    }
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IPin)) {
        return GetInterface(static_cast<IPin*>(this), object);
    }
    if (IsEqualIID(iid, IID_IQualityControl)) {
        return GetInterface(static_cast<IQualityControl*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef() {
    references.fetch_add(1, std::memory_order_relaxed);
    return filter->AddRef();
}

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease() {
    // Read before the count drops: from then on the owner may destroy the pin. The filter
    // itself lives on until the reference released next.
    CBaseFilter* const owner = filter;
    references.fetch_sub(1, std::memory_order_release);
    return owner->Release();
}

bool CBasePin::IsReferenced() const {
    // Pairs with the release of the last reference: its holder's use of the pin happened
    // before whatever the owner does once it sees none.
    return references.load(std::memory_order_acquire) > 0;
}

STDMETHODIMP CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
    if (!receivePin) {
        return E_POINTER;
    }
    // Stays held through the peer's ReceiveConnection, so another thread taking the same lock
    // cannot connect or disconnect this pin halfway through the negotiation.
    CAutoLock guard(lock);
    if (IsConnected()) {
        return VFW_E_ALREADY_CONNECTED;
    }
    if (!IsStopped()) {
        return VFW_E_NOT_STOPPED;
    }
    CMediaType requested;
    if (type && FAILED(requested.Set(*type))) {
        return E_OUTOFMEMORY;
    }
    return AgreeMediaType(receivePin, type ? &requested : nullptr);
}

HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* partial) {
    if (partial && !IsPartiallySpecified(*partial)) {
        return AttemptConnection(receivePin, *partial);
    }
    // Shared by both passes: a telling failure from the peer's list survives when this pin's own
    // list brings only refusals.
    HRESULT lastFailure = VFW_E_NO_ACCEPTABLE_TYPES;
    ComPtr<IEnumMediaTypes> theirs;
    if (SUCCEEDED(receivePin->EnumMediaTypes(theirs.Receive())) && theirs &&
        SUCCEEDED(TryMediaTypes(receivePin, partial, theirs.Get(), &lastFailure))) {
        return S_OK;
    }
    ComPtr<IEnumMediaTypes> ours;
    if (SUCCEEDED(EnumMediaTypes(ours.Receive())) && ours &&
        SUCCEEDED(TryMediaTypes(receivePin, partial, ours.Get(), &lastFailure))) {
        return S_OK;
    }
    return lastFailure;
}

HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType* partial,
                                IEnumMediaTypes* enumerator, HRESULT* lastFailure) {
    enumerator->Reset();
    for (int proposal = 0; proposal < kMaxProposedTypes; ++proposal) {
        AM_MEDIA_TYPE* proposed = nullptr;
        ULONG fetched = 0;
        const HRESULT next = enumerator->Next(1, &proposed, &fetched);
        if (next != S_OK || fetched != 1 || !proposed) {
            // Next may have produced a type although its result or count ends the loop, so it is
            // freed before leaving.
            DeleteMediaType(proposed);
            break;
        }
        CMediaType candidate;
        const HRESULT copied = candidate.Set(*proposed);
        DeleteMediaType(proposed);
        if (FAILED(copied)) {
            return *lastFailure = copied;
        }
        if (partial && !MatchesPartial(candidate, *partial)) {
            continue;
        }
        const HRESULT hr = AttemptConnection(receivePin, candidate);
        if (SUCCEEDED(hr)) {
            return hr;
        }
        // As the system's pins do: a plain refusal of a type leaves the answer "no acceptable
        // types"; only a failure that says more reaches the caller.
        if (hr != E_FAIL && hr != E_INVALIDARG && hr != VFW_E_TYPE_NOT_ACCEPTED) {
            *lastFailure = hr;
        }
    }
    return FAILED(*lastFailure) ? *lastFailure : VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType& type) {
    HRESULT hr = CheckConnect(receivePin);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    hr = CheckType(type);
    if (SUCCEEDED(hr)) {
        // Recorded before the peer is asked, so that SetMediaType, CompleteConnect and calls the
        // peer makes back to this pin find the connection in place.
        SetConnected(receivePin);
        hr = SetMediaType(&type);
        if (SUCCEEDED(hr)) {
            hr = receivePin->ReceiveConnection(this, &type);
            if (SUCCEEDED(hr)) {
                hr = CompleteConnect(receivePin);
                if (SUCCEEDED(hr)) {
                    return hr;
                }
                // The peer has already accepted and holds its half of the connection, so it must
                // be told to undo it; on the earlier failures it had not accepted.
                receivePin->Disconnect();
            }
        }
    }
    // The peer is forgotten before BreakConnect here, the reverse of Disconnect, so an override of
    // BreakConnect cannot count on GetConnected giving a pin.
    ClearConnection();
    BreakConnect();
    return hr;
}

HRESULT CBasePin::CheckType(const CMediaType& type) {
    const HRESULT hr = CheckMediaType(&type);
    if (hr == S_OK) {
        return S_OK;
    }
    // S_FALSE passes SUCCEEDED, so without this branch the callers would take it for acceptance.
    // E_FAIL and E_INVALIDARG become the same refusal code, while E_OUTOFMEMORY, for example,
    // passes through unchanged.
    if (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return hr;
}

STDMETHODIMP CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (!connector || !type) {
        return E_POINTER;
    }
    CAutoLock guard(lock);
    if (IsConnected()) {
        return VFW_E_ALREADY_CONNECTED;
    }
    if (!IsStopped()) {
        return VFW_E_NOT_STOPPED;
    }
    CMediaType proposed;
    if (FAILED(proposed.Set(*type))) {
        return E_OUTOFMEMORY;
    }
    HRESULT hr = CheckConnect(connector);
    if (SUCCEEDED(hr)) {
        hr = CheckType(proposed);
    }
    // No peer is recorded yet, so there is no connection to clear, but CheckConnect may have
    // acquired something, as the output pin's does.
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    SetConnected(connector);
    hr = SetMediaType(&proposed);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(connector);
    }
    if (SUCCEEDED(hr)) {
        return S_OK;
    }
    ClearConnection();
    BreakConnect();
    return hr;
}

STDMETHODIMP CBasePin::Disconnect() {
    CAutoLock guard(lock);
    if (!IsStopped()) {
        return VFW_E_NOT_STOPPED;
    }
    if (!IsConnected()) {
        return S_FALSE;
    }
    // Runs while the peer and the type are still recorded, so an override can use them, and a
    // failure leaves the connection whole.
    const HRESULT hr = BreakConnect();
    if (FAILED(hr)) {
        return hr;
    }
    ClearConnection();
    return S_OK;
}

void CBasePin::SetConnected(IPin* pin) {
    // Taking the new reference before dropping the old one keeps the peer alive when both are the
    // same pin.
    pin->AddRef();
    if (IPin* previous = connected.exchange(pin)) {
        previous->Release();
    }
}

void CBasePin::ClearConnection() {
    if (IPin* peer = connected.exchange(nullptr)) {
        peer->Release();
    }
    mediaType = CMediaType();
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** pin) {
    if (!pin) {
        return E_POINTER;
    }
    // The lock keeps the peer from being disconnected and released between reading the pointer and
    // AddRef.
    CAutoLock guard(lock);
    *pin = GetConnected();
    if (!*pin) {
        return VFW_E_NOT_CONNECTED;
    }
    (*pin)->AddRef();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    if (!type) {
        return E_POINTER;
    }
    CAutoLock guard(lock);
    if (!IsConnected()) {
        // The zeroed type has no format block, so a caller that frees it regardless releases
        // nothing.
        std::memset(type, 0, sizeof(*type));
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(type, &mediaType);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* info) {
    if (!info) {
        return E_POINTER;
    }
    info->pFilter = filter;
    // Goes to the filter's count directly, not through the pin, so IsReferenced does not see this
    // reference; the caller must release pFilter.
    filter->AddRef();
    CopyWideName<MAX_PIN_NAME>(name, info->achName);
    info->dir = direction;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* out) {
    if (!out) {
        return E_POINTER;
    }
    *out = direction;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR* id) {
    if (!id) {
        return E_POINTER;
    }
    // Room for the terminator: a name of 3 units needs 4, which at 2 bytes each makes 8 bytes.
    const std::size_t units = name.size() + 1;
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(units * sizeof(WCHAR)));
    if (!*id) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(*id, name.c_str(), units * sizeof(WCHAR));
    return S_OK;
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (!type) {
        return E_POINTER;
    }
    CMediaType proposed;
    if (FAILED(proposed.Set(*type))) {
        return E_OUTOFMEMORY;
    }
    // Errors and other success codes alike become S_FALSE, so the caller cannot tell a refusal
    // from a failed check.
    return CheckMediaType(&proposed) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** enumerator) {
    return CEnumMediaTypes::Create(this, enumerator);
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin**, ULONG*) {
    return E_NOTIMPL;
}

STDMETHODIMP CBasePin::EndOfStream() {
    return S_OK;
}

STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    // A separate lock lets a streaming thread set the segment without waiting for the pin lock,
    // which Connect or Disconnect may hold; the three values change together.
    CAutoLock guard(&segmentLock);
    segmentStart = start;
    segmentStop = stop;
    segmentRate = rate;
    return S_OK;
}

REFERENCE_TIME CBasePin::CurrentStartTime() const {
    CAutoLock guard(&segmentLock);
    return segmentStart;
}

REFERENCE_TIME CBasePin::CurrentStopTime() const {
    CAutoLock guard(&segmentLock);
    return segmentStop;
}

double CBasePin::CurrentRate() const {
    CAutoLock guard(&segmentLock);
    return segmentRate;
}

STDMETHODIMP CBasePin::Notify(IBaseFilter*, Quality) {
    return E_NOTIMPL;
}

STDMETHODIMP CBasePin::SetSink(IQualityControl* sink) {
    qualitySink.store(sink);
    return S_OK;
}

LONG CBasePin::GetMediaTypeVersion() {
    return typeVersion.load();
}

void CBasePin::IncrementTypeVersion() {
    typeVersion.fetch_add(1);
}

HRESULT CBasePin::Active() {
    return S_OK;
}

HRESULT CBasePin::Inactive() {
    return S_OK;
}

HRESULT CBasePin::Run(REFERENCE_TIME) {
    return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* type) {
    if (!type) {
        return E_POINTER;
    }
    return mediaType.Set(*type);
}

HRESULT CBasePin::CheckConnect(IPin* pin) {
    if (!pin) {
        return E_POINTER;
    }
    PIN_DIRECTION peerDirection = PINDIR_INPUT;
    const HRESULT hr = pin->QueryDirection(&peerDirection);
    if (FAILED(hr)) {
        return hr;
    }
    // Measured against this pin's own direction, so one check serves both kinds: an output pin
    // refuses another output pin and passes an input pin.
    return peerDirection == direction ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect() {
    return S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin*) {
    return S_OK;
}

HRESULT CBasePin::GetMediaType(int, CMediaType*) {
    return E_UNEXPECTED;
}
