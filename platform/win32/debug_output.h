// OutputDebugStringA: hands a line to the system's debugger channel, where a debugger or a
// viewer of debug output shows it (a GUI program has no console). Elsewhere there is no
// such channel, and the text goes to stderr.
#pragma once

#include "platform/sdk/wintypes.h"

#ifndef _WIN32
void OutputDebugStringA(LPCSTR text);
#endif
