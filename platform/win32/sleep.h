// Sleep: suspends the calling thread for about the given milliseconds; 0 yields the rest of
// the time slice.
#pragma once

#include "platform/sdk/wintypes.h"

#ifndef _WIN32
void Sleep(DWORD milliseconds);
#endif
