// FILETIME: a time in 100-nanosecond units since 1601, in two 32-bit halves.
#pragma once

#include "platform/sdk/wintypes.h"

#ifndef _WIN32
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using PFILETIME = FILETIME*;
using LPFILETIME = FILETIME*;
#endif
