// IEnumRegFilters, the older mapper's enumerator: each filter as one task-memory REGFILTER
// block (the structure followed by its name), which the caller frees with CoTaskMemFree.
#pragma once

#include "platform/base_object.h"
#include "platform/filter_mapper.h"
#include "platform/list_cursor.h"

#include <string>
#include <vector>

#ifndef _WIN32

struct RegFilterEntry {
    CLSID clsid;
    std::u16string name;
};

class CEnumRegFilters final : public CUnknown, public IEnumRegFilters {
public:
    // A new enumerator referenced once into *enumerator.
    static HRESULT Create(std::vector<RegFilterEntry> filters, IEnumRegFilters** enumerator,
                          std::size_t position = 0);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    STDMETHODIMP Next(ULONG count, REGFILTER** filters, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumRegFilters** enumerator) override;

private:
    CEnumRegFilters(std::vector<RegFilterEntry> filters, std::size_t position);

    const std::vector<RegFilterEntry> filters;
    ListCursor cursor;
};

#endif // _WIN32
