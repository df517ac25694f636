// Loading a module by file name and finding its exports, as a host loads an in-process
// server it knows by path.
#pragma once

#include "platform/sdk/wintypes.h"

#ifndef _WIN32
using FARPROC = void (*)();

// Null when the file cannot be loaded (SetLastError is not kept; the loader's reason is lost).
HMODULE LoadLibraryW(LPCWSTR fileName);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
#endif
