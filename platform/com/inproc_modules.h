// The in-process server modules COM has loaded, one entry per module file, kept for the
// life of the process unless CoFreeUnusedLibraries finds the module willing to unload.
#pragma once

#include "platform/sdk/unknown.h"

#include <string>

// Asks the module at `path` (absolute) for a class object, loading it the first time.
// CO_E_DLLNOTFOUND when it cannot be loaded, CO_E_ERRORINDLL when it has no
// DllGetClassObject; otherwise what DllGetClassObject returns. The module's entry is not
// unloaded while the call runs. Any thread.
[[nodiscard]] HRESULT GetInprocClassObject(const std::string& path, REFCLSID clsid, REFIID iid,
                                           void** object);

// Unloads every module whose DllCanUnloadNow answers S_OK and that no call is using; a
// module without DllCanUnloadNow stays. DllCanUnloadNow must not call back into COM
// activation (it runs under the table's lock).
void FreeUnusedInprocModules();
