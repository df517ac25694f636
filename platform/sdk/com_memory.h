// Task memory: the allocator that owns media type format blocks across interfaces.
#pragma once

#include "platform/sdk/wintypes.h"

#ifdef _WIN32
#include <combaseapi.h>
#else
LPVOID CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(LPVOID block);
#endif
