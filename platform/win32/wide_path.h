// File names as the framework's interfaces carry them (UTF-16) turned into paths of the file
// system (UTF-8 on Linux).
#pragma once

#include "platform/sdk/hresult.h"
#include "platform/sdk/wintypes.h"

#include <filesystem>
#include <string>
#include <string_view>

// E_POINTER for a null name, E_INVALIDARG for one that is not well-formed UTF-16,
// E_OUTOFMEMORY when the path cannot be built.
[[nodiscard]] HRESULT PathFromWide(LPCOLESTR name, std::filesystem::path& path);
