// File names as the framework's interfaces carry them (UTF-16) turned into paths of the file
// system (UTF-8 on Linux).
#pragma once

#include "platform/hresult.h"
#include "platform/wintypes.h"

#include <filesystem>
#include <string>
#include <string_view>

// UTF-16 to UTF-8 (Unicode 15.0, 3.9 D91 and D92). False for an unpaired surrogate, which no
// UTF-8 path can carry; `utf8` then holds only part of the name.
bool Utf16ToUtf8(std::basic_string_view<WCHAR> utf16, std::string& utf8);

// E_POINTER for a null name, E_INVALIDARG for one that is not well-formed UTF-16,
// E_OUTOFMEMORY when the path cannot be built.
HRESULT PathFromWide(LPCOLESTR name, std::filesystem::path& path);
