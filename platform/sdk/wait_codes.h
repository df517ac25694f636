// Timeouts and results of the wait functions.
#pragma once

#include "platform/sdk/wintypes.h"

#ifndef _WIN32
constexpr DWORD INFINITE = 0xFFFFFFFF; // a wait that has no time limit
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
#endif
