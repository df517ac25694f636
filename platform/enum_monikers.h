// IEnumMoniker over a fixed list of filter registrations (the matches of one search), each
// handed out as a new device moniker.
#pragma once

#include "platform/base_object.h"
#include "platform/list_cursor.h"
#include "platform/moniker.h"

#include <string>
#include <vector>

#ifndef _WIN32

struct MonikerLocation {
    CLSID category;
    std::u16string instance;
};

class CEnumMonikers final : public CUnknown, public IEnumMoniker {
public:
    // A new enumerator referenced once into *enumerator.
    static HRESULT Create(std::vector<MonikerLocation> locations, IEnumMoniker** enumerator,
                          std::size_t position = 0);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // S_OK when `count` monikers were given, S_FALSE when fewer; `fetched` may be null only
    // for a count of 1.
    STDMETHODIMP Next(ULONG count, IMoniker** monikers, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMoniker** enumerator) override;

private:
    CEnumMonikers(std::vector<MonikerLocation> locations, std::size_t position);

    const std::vector<MonikerLocation> locations;
    ListCursor cursor;
};

#endif // _WIN32
