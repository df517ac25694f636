/*
 * Maps module loading onto the POSIX loader: a wide name becomes a path for dlopen, and the
 * resulting handle then serves symbol lookup and release.
 */
#include "platform/win32/dynamic_library.h"

#include "platform/win32/wide_path.h"

#include <cstring>
#include <dlfcn.h>

HMODULE LoadLibraryW(LPCWSTR fileName) {
    std::filesystem::path path;
    if (!fileName || FAILED(PathFromWide(fileName, path))) {
        return nullptr;
    }
    // RTLD_NOW makes an unresolved symbol fail here rather than at its first call; RTLD_LOCAL
    // keeps the module's symbols out of the lookups of modules loaded later.
    return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    if (!module || !name) {
        return nullptr;
    }
    // The one way from a data pointer to a function pointer that the language allows.
    void* address = ::dlsym(module, name);
    FARPROC function = nullptr;
    // The memcpy fills the whole function pointer from the data pointer, so the sizes must agree.
    static_assert(sizeof(function) == sizeof(address));
    std::memcpy(&function, &address, sizeof(function));
    return function;
}

BOOL FreeLibrary(HMODULE module) {
    return module && ::dlclose(module) == 0 ? TRUE : FALSE;
}
