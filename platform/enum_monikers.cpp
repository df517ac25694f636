#include "platform/enum_monikers.h"

#ifndef _WIN32

#include "platform/device_moniker.h"
#include "platform/hresult.h"

#include <new>

CEnumMonikers::CEnumMonikers(std::vector<MonikerLocation> locations, std::size_t position)
    : CUnknown("moniker enumerator", nullptr), locations(std::move(locations)),
      cursor(this->locations.size(), position) {}

HRESULT CEnumMonikers::Create(std::vector<MonikerLocation> locations, IEnumMoniker** enumerator,
                              std::size_t position) {
    if (enumerator == nullptr)
        return E_POINTER;
    auto* created = new (std::nothrow) CEnumMonikers(std::move(locations), position);
    if (created == nullptr)
        return E_OUTOFMEMORY;
    return created->NonDelegatingQueryInterface(IID_IEnumMoniker,
                                                reinterpret_cast<void**>(enumerator));
}

STDMETHODIMP CEnumMonikers::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (IsEqualIID(iid, IID_IEnumMoniker))
        return GetInterface(static_cast<IEnumMoniker*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

STDMETHODIMP CEnumMonikers::Next(ULONG count, IMoniker** monikers, ULONG* fetched) {
    if (monikers == nullptr)
        return E_POINTER;
    if (fetched == nullptr && count != 1)
        return E_INVALIDARG;
    std::size_t first = 0;
    const std::size_t taken = cursor.Take(count, first);
    ULONG made = 0;
    for (; made < taken; ++made) {
        const MonikerLocation& location = locations[first + made];
        try {
            if (FAILED(
                    CDeviceMoniker::Create(location.category, location.instance, &monikers[made])))
                break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    if (fetched != nullptr)
        *fetched = made;
    return made == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMonikers::Skip(ULONG count) {
    std::size_t first = 0;
    return cursor.Take(count, first) == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMonikers::Reset() {
    cursor.Reset();
    return S_OK;
}

STDMETHODIMP CEnumMonikers::Clone(IEnumMoniker** enumerator) {
    try {
        return Create(locations, enumerator, cursor.Position());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

#endif // _WIN32
