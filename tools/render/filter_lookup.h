// Finding a registered filter the way the framework's graph builder does: IFilterMapper2
// lists the filters whose input pins take a media type, best merit first.
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/sdk/filter_mapper.h"

#include <string>
#include <vector>

struct RegisteredFilter {
    ComPtr<IMoniker> moniker;
    std::string name; // the registration's friendly name
};

// Needs COM on the calling thread.
[[nodiscard]] HRESULT FiltersForInput(REFGUID majorType, REFGUID subtype,
                                      std::vector<RegisteredFilter>& found);
// The module file registered for a class, from CLSID\{clsid}\InprocServer32; empty when
// none is.
std::string InprocServerFile(REFCLSID clsid);
