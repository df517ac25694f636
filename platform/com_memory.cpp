/*
 * Provides task memory through malloc and free outside Windows.
 */
#include "platform/com_memory.h"

#ifndef _WIN32
#include <cstdlib>

LPVOID CoTaskMemAlloc(std::size_t size) {
    // malloc(0) may return null, which a caller would take for failure.
    return std::malloc(size == 0 ? 1 : size);
}
void CoTaskMemFree(LPVOID block) {
    std::free(block);
}
#endif
