// The INI reads of ini.h over the bytes of a file already in memory: the same rules and the
// same results as the reads of a file that holds those bytes, without the file. For a caller
// that reads one text many times over (the INI fuzz target).
#pragma once

#include "platform/sdk/wintypes.h"

#include <string_view>

#ifndef _WIN32

DWORD GetProfileStringFromTextA(std::string_view fileBytes, LPCSTR section, LPCSTR key,
                                LPCSTR defaultValue, LPSTR buffer, DWORD size);
DWORD GetProfileStringFromTextW(std::string_view fileBytes, LPCWSTR section, LPCWSTR key,
                                LPCWSTR defaultValue, LPWSTR buffer, DWORD size);
UINT GetProfileIntFromTextA(std::string_view fileBytes, LPCSTR section, LPCSTR key,
                            INT defaultValue);
UINT GetProfileIntFromTextW(std::string_view fileBytes, LPCWSTR section, LPCWSTR key,
                            INT defaultValue);

#endif // _WIN32
