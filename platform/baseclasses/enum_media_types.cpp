/*
 * Walks a pin's media types by index, handing out a separately allocated copy of each. The pin is
 * asked afresh at every step, so no list is stored here, only a position and the pin's version at
 * the last Reset. Next, Skip and Clone first compare that version with the pin's present one.
 * Clones carry on from the same position and hold their own pin reference.
 */
#include "platform/baseclasses/enum_media_types.h"

#include "platform/baseclasses/base_pin.h"

#include <climits>
#include <new>

HRESULT CEnumMediaTypes::Create(CBasePin* pin, IEnumMediaTypes** enumerator) {
    if (!enumerator) {
        return E_POINTER;
    }
    *enumerator = nullptr;
    if (!pin) {
        return E_POINTER;
    }
    *enumerator = new (std::nothrow) CEnumMediaTypes(pin);
    return *enumerator ? S_OK : E_OUTOFMEMORY;
}

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin) : pin(pin) {
    pin->AddRef();
    Reset();
}

CEnumMediaTypes::CEnumMediaTypes(const CEnumMediaTypes& other)
    : CSimpleComObject(other), pin(other.pin), position(other.position), version(other.version) {
    pin->AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes() {
    pin->Release();
}

bool CEnumMediaTypes::OutOfSync() const {
    return pin->GetMediaTypeVersion() != version;
}

STDMETHODIMP CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
    if (!types) {
        return E_POINTER;
    }
    // Without fetched, a caller asking for several could not tell how many entries were filled in.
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
    while (done < count && position < INT_MAX) {
        CMediaType type;
        if (pin->GetMediaType(position, &type) != S_OK) {
            break;
        }
        // A failed copy ends the loop before position moves, so the same type is offered again by
        // the following call.
        AM_MEDIA_TYPE* copy = CreateMediaType(&type);
        if (!copy) {
            break;
        }
        ++position;
        types[done++] = copy;
    }
    if (fetched) {
        *fetched = done;
    }
    return done == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG count) {
    if (OutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    if (count == 0) {
        return S_OK;
    }
    // Added in 64 bits, since position plus a large count can exceed an int. From position 2,
    // skipping 3 gives target 5, so type 4 is the one that must exist. On S_FALSE the position
    // stays put.
    const long long target = static_cast<long long>(position) + count;
    if (target > INT_MAX) {
        return S_FALSE;
    }
    // The list has no length: it reaches the target when the type just before it exists.
    CMediaType last;
    if (pin->GetMediaType(static_cast<int>(target - 1), &last) != S_OK) {
        return S_FALSE;
    }
    position = static_cast<int>(target);
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset() {
    version = pin->GetMediaTypeVersion();
    position = 0;
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes** enumerator) {
    if (!enumerator) {
        return E_POINTER;
    }
    *enumerator = nullptr;
    if (OutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    *enumerator = new (std::nothrow) CEnumMediaTypes(*this);
    return *enumerator ? S_OK : E_OUTOFMEMORY;
}
