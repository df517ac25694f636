/*
 * Walks a constant list of filters by index. Next hands out referenced pointers, Skip and Reset
 * move the index, and Clone copies both list and index. The list is the enumerator's own, so later
 * changes to the graph do not show in it.
 */
#include "platform/graph/enum_filters.h"

#include <algorithm>
#include <new>
#include <utility>

HRESULT CEnumFilters::Create(std::vector<ComPtr<IBaseFilter>> filters, IEnumFilters** enumerator) {
    if (!enumerator) {
        return E_POINTER;
    }
    *enumerator = new (std::nothrow) CEnumFilters(std::move(filters));
    return *enumerator ? S_OK : E_OUTOFMEMORY;
}

CEnumFilters::CEnumFilters(std::vector<ComPtr<IBaseFilter>> filters)
    : filters(std::move(filters)) {}

STDMETHODIMP CEnumFilters::Next(ULONG count, IBaseFilter** out, ULONG* fetched) {
    if (!out || (!fetched && count != 1)) {
        return E_POINTER;
    }
    ULONG done = 0;
    for (; done < count && position < filters.size(); ++done, ++position) {
        out[done] = filters[position].Get();
        // This reference belongs to the caller and is separate from the one the list holds.
        out[done]->AddRef();
    }
    if (fetched) {
        *fetched = done;
    }
    return done == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumFilters::Skip(ULONG count) {
    // Written as a subtraction because position + count could wrap; position never exceeds the
    // size, so the difference cannot.
    if (count > filters.size() - position) {
        return S_FALSE;
    }
    position += count;
    return S_OK;
}

STDMETHODIMP CEnumFilters::Reset() {
    position = 0;
    return S_OK;
}

STDMETHODIMP CEnumFilters::Clone(IEnumFilters** enumerator) {
    if (!enumerator) {
        return E_POINTER;
    }
    *enumerator = nullptr;
    IEnumFilters* copy = nullptr;
    try {
        const HRESULT hr = Create(filters, &copy);
        if (FAILED(hr)) {
            return hr;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The cast is valid because Create makes nothing but CEnumFilters. The position is set before
    // the caller sees the copy.
    static_cast<CEnumFilters*>(copy)->position = position;
    *enumerator = copy;
    return S_OK;
}
