// The system classes CoCreateInstance creates without the registry: the filter graph, the
// asynchronous file source and the filter mapper, which on Windows are the system's own.
//
// The list is kept in one place, system_classes.cpp, because a creation function that only
// registered itself from a static initialiser would be dropped by the linker from a static
// library whenever nothing else refers to its file, which is the case for a host that
// reaches a class only through CoCreateInstance. RegisterBuiltinClass adds more at run
// time (a test's class, a host's own).
#pragma once

#include "platform/unknown.h"

#include <span>

#ifndef _WIN32

// The base classes' creation function shape: the new object's non-delegating IUnknown,
// unreferenced, or null with a failure in *phr (which may also report a failure with an
// object, which the caller then destroys).
using BuiltinClassCreator = IUnknown* (*)(LPUNKNOWN outer, HRESULT* phr);

// S_OK; S_FALSE when the class is already known (the first creator stays);
// E_INVALIDARG for a null creator. Any thread.
HRESULT RegisterBuiltinClass(REFCLSID clsid, BuiltinClassCreator creator);
// Null when the class is not built in. Any thread.
BuiltinClassCreator FindBuiltinClass(REFCLSID clsid);

struct BuiltinClass {
    const CLSID* clsid;
    BuiltinClassCreator creator;
};

// The system classes; defined in system_classes.cpp, read once when the table is made.
std::span<const BuiltinClass> SystemClasses();

#endif // _WIN32
