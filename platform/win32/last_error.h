// The calling thread's last-error code, set by the Win32 calls that report failure through
// it (GetModuleFileName, the code-page conversions) and left alone on success.
#pragma once

#include "platform/sdk/wintypes.h"

#ifndef _WIN32
DWORD GetLastError();
void SetLastError(DWORD error);
#endif
