/*
 * Writes text to stderr exactly as given, adding no newline; null is ignored.
 */
#include "platform/win32/debug_output.h"

#ifndef _WIN32
#include <cstdio>

void OutputDebugStringA(LPCSTR text) {
    if (text) {
        std::fputs(text, stderr);
    }
}
#endif
