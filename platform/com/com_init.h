// COM initialisation of the calling thread, counted per thread: the first CoInitializeEx
// on a thread gives S_OK, each later one with the same model S_FALSE (both need their
// CoUninitialize), one with the other model RPC_E_CHANGED_MODE (which must not be
// balanced). Nothing else depends on it on Linux; the count keeps the protocol honest.
#pragma once

#include "platform/sdk/hresult.h"
#include "platform/sdk/wintypes.h"

#ifdef _WIN32
#include <objbase.h>
#else

enum tagCOINIT : DWORD {
    COINIT_MULTITHREADED = 0x0,
    COINIT_APARTMENTTHREADED = 0x2,
    COINIT_DISABLE_OLE1DDE = 0x4,
    COINIT_SPEED_OVER_MEMORY = 0x8,
};
using COINIT = tagCOINIT;

// `reserved` must be null; unknown flag bits give E_INVALIDARG.
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
HRESULT CoInitialize(LPVOID reserved);
// Undoes one successful CoInitializeEx of the calling thread; extra calls do nothing.
void CoUninitialize();

enum APTTYPE {
    APTTYPE_CURRENT = -1,
    APTTYPE_STA = 0,
    APTTYPE_MTA = 1,
    APTTYPE_NA = 2,
    APTTYPE_MAINSTA = 3
};
enum APTTYPEQUALIFIER { APTTYPEQUALIFIER_NONE = 0 };

// The calling thread's apartment: STA or MTA by the model it initialised with, or
// CO_E_NOTINITIALIZED when it has not (there is no implicit multithreaded apartment here:
// every thread that uses COM initialises it).
HRESULT CoGetApartmentType(APTTYPE* type, APTTYPEQUALIFIER* qualifier);

#endif // _WIN32
