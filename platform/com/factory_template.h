// CFactoryTemplate: one entry of a module's table of creatable classes, which the class
// factory, the module entry and the server registration work from.
#pragma once

#include "platform/com/base_object.h"
#include "platform/sdk/guid.h"

struct AMOVIESETUP_FILTER;

// Creates a new object; sets *phr (and returns null on failure).
using LPFNNewCOMObject = CUnknown* (*)(LPUNKNOWN outer, HRESULT* phr);
// Called at module load (`loading` TRUE) and unload (FALSE).
using LPFNInitRoutine = void (*)(BOOL loading, const CLSID* clsid);

struct CFactoryTemplate {
    const WCHAR* name;
    const CLSID* clsid;
    LPFNNewCOMObject createInstance;
    LPFNInitRoutine initRoutine;
    // Null: the class is registered as a COM server only, without a filter-mapper entry.
    const AMOVIESETUP_FILTER* setupFilter;

    bool IsClassID(REFCLSID candidate) const { return IsEqualCLSID(*clsid, candidate); }
};
