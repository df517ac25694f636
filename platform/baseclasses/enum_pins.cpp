/*
 * Steps through a filter's pins by index and gives the caller a counted reference to each. The
 * filter's pin version and pin count are captured together by Reset, which the constructor also
 * runs. Next, Skip and Clone refuse to work once the filter reports another version. A clone
 * copies position, count and version, so it goes out of sync at the same change as its source.
 */
#include "platform/baseclasses/enum_pins.h"

#include "platform/baseclasses/base_filter.h"
#include "platform/baseclasses/base_pin.h"

#include <new>

HRESULT CEnumPins::Create(CBaseFilter* filter, IEnumPins** enumerator) {
    if (!enumerator) {
        return E_POINTER;
    }
    *enumerator = nullptr;
    if (!filter) {
        return E_POINTER;
    }
    *enumerator = new (std::nothrow) CEnumPins(filter);
    return *enumerator ? S_OK : E_OUTOFMEMORY;
}

CEnumPins::CEnumPins(CBaseFilter* filter) : filter(filter) {
    filter->AddRef();
    Reset();
}

CEnumPins::CEnumPins(const CEnumPins& other)
    : CSimpleComObject(other), filter(other.filter), position(other.position),
      pinCount(other.pinCount), version(other.version) {
    filter->AddRef();
}

CEnumPins::~CEnumPins() {
    filter->Release();
}

bool CEnumPins::OutOfSync() const {
    return filter->GetPinVersion() != version;
}

STDMETHODIMP CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
    if (!pins) {
        return E_POINTER;
    }
    if (!fetched && count > 1) {
        return E_INVALIDARG;
    }
    if (fetched) {
        *fetched = 0;
    }
    if (OutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    ULONG done = 0;
    while (done < count && position < pinCount) {
        CBasePin* pin = filter->GetPin(position);
        if (!pin) {
            break;
        }
        ++position;
        pins[done++] = pin;
        pin->AddRef();
    }
    if (fetched) {
        *fetched = done;
    }
    return done == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG count) {
    if (OutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    // Comparing with the remainder before adding keeps a huge count from overflowing position.
    // With 5 pins and position 3, skipping 2 reaches the end with S_OK, while skipping 3 is
    // refused.
    if (count > static_cast<ULONG>(pinCount - position)) {
        return S_FALSE;
    }
    position += static_cast<int>(count);
    return S_OK;
}

STDMETHODIMP CEnumPins::Reset() {
    // Read before the count: if the version moves between the two calls, the older number is kept
    // and the next use reports out of sync.
    version = filter->GetPinVersion();
    pinCount = filter->GetPinCount();
    position = 0;
    return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins** enumerator) {
    if (!enumerator) {
        return E_POINTER;
    }
    *enumerator = nullptr;
    if (OutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    *enumerator = new (std::nothrow) CEnumPins(*this);
    return *enumerator ? S_OK : E_OUTOFMEMORY;
}
