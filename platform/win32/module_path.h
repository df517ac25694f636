// Module handles and file names, and the path splitting that builds a name beside a module.
//
// On Linux a module handle is what the system's is: the address the module (the program
// or a shared object) is loaded at. GetModuleHandleExW with
// GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS finds the handle of the module that holds an
// address, which is how a shared module learns its own handle.
#pragma once

#include "platform/sdk/wintypes.h"

#ifdef _WIN32
#include <stdlib.h>
#include <windows.h>
#else

#include <cstddef>

#ifndef MAX_PATH
#define MAX_PATH 260
#endif

using errno_t = int;

constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x1;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;

// Only the FROM_ADDRESS form is offered: `name` is then an address inside the module. The
// module's reference count is never changed (UNCHANGED_REFCOUNT is implied; PIN fails).
// FALSE with the last error ERROR_MOD_NOT_FOUND for an address in no module,
// ERROR_INVALID_PARAMETER for other flags.
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module);

// The module's full path: for null, the program's. The result is the length without the
// terminator. A buffer too small receives size - 1 characters and a terminator, the result
// is `size` and the last error ERROR_INSUFFICIENT_BUFFER. 0 with ERROR_MOD_NOT_FOUND for a
// handle that is not a loaded module. The A form gives the path's bytes (the ANSI code page
// is UTF-8), the W form the path in UTF-16.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);

// Splits a path into drive, directory (with its trailing separator), file name and
// extension (from the last '.' of the file name, the dot included). There are no drives
// here, so `drive` is always empty, and only '/' separates components. A null component
// buffer with a size of 0 skips that component. EINVAL for a null path or an inconsistent
// buffer and size; ERANGE when a component does not fit. On failure every buffer given is
// left empty.
errno_t _splitpath_s(const char* path, char* drive, std::size_t driveSize, char* dir,
                     std::size_t dirSize, char* fileName, std::size_t fileNameSize, char* ext,
                     std::size_t extSize);

#endif // _WIN32
