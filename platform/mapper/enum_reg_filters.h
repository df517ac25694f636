// IEnumRegFilters, the older mapper's enumerator: each filter as one task-memory REGFILTER
// block (the structure followed by its name), which the caller frees with CoTaskMemFree.
#pragma once

#include "platform/com/list_enumerator.h"
#include "platform/sdk/filter_mapper.h"

#include <string>

struct RegFilterEntry {
    CLSID clsid;
    std::u16string name;
};

struct RegFilterListTraits {
    using Interface = IEnumRegFilters;
    using Entry = RegFilterEntry;
    using Item = REGFILTER*;
    static constexpr const char* kName = "filter enumerator";
    static const IID& Iid() { return IID_IEnumRegFilters; }
    [[nodiscard]] static bool Make(const RegFilterEntry& entry, REGFILTER*& filter);
};

using CEnumRegFilters = CListEnumerator<RegFilterListTraits>;
