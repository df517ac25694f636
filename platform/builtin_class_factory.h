// The class factory of a built-in class: IClassFactory over a creation function, with the
// base classes' rules (an outer unknown only with IID_IUnknown; a failed creation destroys
// what it made). Built-in classes are part of the program, so LockServer has nothing to do.
#pragma once

#include "platform/builtin_classes.h"

#ifndef _WIN32

// A new factory referenced once into *factory, or E_OUTOFMEMORY.
HRESULT CreateBuiltinClassFactory(BuiltinClassCreator creator, IClassFactory** factory);

#endif // _WIN32
