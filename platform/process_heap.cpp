#include "platform/process_heap.h"

#include <cstdlib> // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

#if defined(__GLIBC__)
// Payloads below this come from the heap and are reused; larger ones are mapped each time.
constexpr int kMmapThresholdBytes = 4 * 1024 * 1024;
// Free memory at the top of a heap that stays mapped: what the process may hold beyond its
// live data, per heap.
constexpr int kTrimThresholdBytes = 8 * 1024 * 1024;
#endif

} // namespace

void TuneProcessHeapForStreaming() {
#if defined(__GLIBC__)
    // glibc returns memory above 128 KiB to the system at once by default.
    mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
    mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
#endif
}
