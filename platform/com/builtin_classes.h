// The system classes CoCreateInstance creates without the registry: the filter graph, the
// asynchronous file source and the filter mapper, which on Windows are the system's own.
//
// The system classes are added by platform/system while the program starts (they are above
// this layer); RegisterBuiltinClass adds more at run time (a test's class, a host's own).
#pragma once

#include "platform/sdk/unknown.h"

// The base classes' creation function shape: the new object's non-delegating IUnknown,
// unreferenced, or null with a failure in *phr (which may also report a failure with an
// object, which the caller then destroys).
using BuiltinClassCreator = IUnknown* (*)(LPUNKNOWN outer, HRESULT* phr);

// S_OK; S_FALSE when the class is already known (the first creator stays);
// E_INVALIDARG for a null creator. Any thread.
[[nodiscard]] HRESULT RegisterBuiltinClass(REFCLSID clsid, BuiltinClassCreator creator);
// Null when the class is not built in. Any thread.
BuiltinClassCreator FindBuiltinClass(REFCLSID clsid);
