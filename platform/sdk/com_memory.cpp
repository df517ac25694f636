/*
 * Backs task memory with the C heap where combaseapi.h is not used.
 */
#include "platform/sdk/com_memory.h"

#include <cstdlib>

LPVOID CoTaskMemAlloc(std::size_t size) {
    // malloc(0) may return null, which callers would read as out of memory.
    return std::malloc(size == 0 ? 1 : size);
}
void CoTaskMemFree(LPVOID block) {
    std::free(block);
}
