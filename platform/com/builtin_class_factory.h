// The class factory of a built-in class: IClassFactory over a creation function, with the
// base classes' rules (an outer unknown only with IID_IUnknown; a failed creation destroys
// what it made). Built-in classes are part of the program, so LockServer has nothing to do.
#pragma once

#include "platform/com/builtin_classes.h"

// A new factory referenced once into *factory, or E_OUTOFMEMORY.
[[nodiscard]] HRESULT CreateBuiltinClassFactory(BuiltinClassCreator creator,
                                                IClassFactory** factory);
