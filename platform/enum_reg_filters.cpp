/*
 * Enumerates a fixed list of filter registrations, copying each into a REGFILTER block the caller
 * owns. The position lives in the cursor, whose Take claims a range of indexes under its own lock;
 * Next then reads the constant list without locking, so threads sharing an enumerator get
 * different entries.
 */
#include "platform/enum_reg_filters.h"

#ifndef _WIN32

#include "platform/com_memory.h"
#include "platform/hresult.h"

#include <algorithm>
#include <new>

namespace {

// One allocation holds the structure and, right behind it, the name, so a single CoTaskMemFree
// releases both. With 2-byte units the name "abc" adds (3 + 1) * 2 = 8 bytes, terminator included.
REGFILTER* NewRegFilter(const RegFilterEntry& entry) {
    const std::size_t nameBytes = (entry.name.size() + 1) * sizeof(WCHAR);
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(REGFILTER) + nameBytes));
    if (block == nullptr)
        return nullptr;
    auto* filter = new (block) REGFILTER{entry.clsid, nullptr};
    filter->Name = reinterpret_cast<LPWSTR>(block + sizeof(REGFILTER));
    std::copy(entry.name.begin(), entry.name.end(), filter->Name);
    filter->Name[entry.name.size()] = 0;
    return filter;
}

} // namespace

// The cursor is sized from the member because the parameter of the same name has been moved from
// by then. This relies on the list being declared before the cursor.
CEnumRegFilters::CEnumRegFilters(std::vector<RegFilterEntry> filters, std::size_t position)
    : CUnknown("filter enumerator", nullptr), filters(std::move(filters)),
      cursor(this->filters.size(), position) {}

HRESULT CEnumRegFilters::Create(std::vector<RegFilterEntry> filters, IEnumRegFilters** enumerator,
                                std::size_t position) {
    if (enumerator == nullptr)
        return E_POINTER;
    auto* created = new (std::nothrow) CEnumRegFilters(std::move(filters), position);
    if (created == nullptr)
        return E_OUTOFMEMORY;
    return created->NonDelegatingQueryInterface(IID_IEnumRegFilters,
                                                reinterpret_cast<void**>(enumerator));
}

STDMETHODIMP CEnumRegFilters::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (IsEqualIID(iid, IID_IEnumRegFilters))
        return GetInterface(static_cast<IEnumRegFilters*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

STDMETHODIMP CEnumRegFilters::Next(ULONG count, REGFILTER** result, ULONG* fetched) {
    if (result == nullptr)
        return E_POINTER;
    if (fetched == nullptr && count != 1)
        return E_INVALIDARG;
    std::size_t first = 0;
    const std::size_t taken = cursor.Take(count, first);
    ULONG made = 0;
    for (; made < taken; ++made) {
        result[made] = NewRegFilter(filters[first + made]);
        if (result[made] == nullptr)
            break;
    }
    // Counts only finished blocks; an entry whose allocation failed is null and not included.
    if (fetched != nullptr)
        *fetched = made;
    return made == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumRegFilters::Skip(ULONG count) {
    std::size_t first = 0;
    // With 3 entries left, Skip(5) moves to the end and gives S_FALSE.
    return cursor.Take(count, first) == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumRegFilters::Reset() {
    cursor.Reset();
    return S_OK;
}

STDMETHODIMP CEnumRegFilters::Clone(IEnumRegFilters** enumerator) {
    // Copying the list into Create's by-value parameter may throw, and no exception may cross the
    // COM interface.
    try {
        return Create(filters, enumerator, cursor.Position());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

#endif // _WIN32
