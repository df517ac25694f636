// IEnumMoniker over a fixed list of filter registrations (the matches of one search), each
// handed out as a new device moniker.
#pragma once

#include "platform/com/list_enumerator.h"
#include "platform/sdk/moniker.h"

#include <string>

struct MonikerLocation {
    CLSID category;
    std::u16string instance;
};

struct MonikerListTraits {
    using Interface = IEnumMoniker;
    using Entry = MonikerLocation;
    using Item = IMoniker*;
    static constexpr const char* kName = "moniker enumerator";
    static const IID& Iid() { return IID_IEnumMoniker; }
    [[nodiscard]] static bool Make(const MonikerLocation& location, IMoniker*& moniker);
};

using CEnumMonikers = CListEnumerator<MonikerListTraits>;
