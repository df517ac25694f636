// Counting every byte of the program's heap through its allocation functions.
#include "tests/robustness/allocation_meter.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

// Sum of the usable sizes of the counted blocks that are still live. Both counters start from
// constants, so they are ready before a static constructor can call operator new. Relaxed order is
// enough, as no other data is published through them.
std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> peakBytes{0};

// Measures the block rather than the size asked for, because Uncount gets no size and has to take
// off the same number. On 64-bit glibc a request for 1 byte thus counts as 24.
void Count(void* block) {
    const auto size = static_cast<std::int64_t>(malloc_usable_size(block));
    // fetch_add returns the total before the addition, so adding size again gives the total right
    // after this allocation, even when other threads count at the same moment.
    const std::int64_t now = liveBytes.fetch_add(size, std::memory_order_relaxed) + size;
    std::int64_t peak = peakBytes.load(std::memory_order_relaxed);
    // A failed exchange loads the current peak into peak and the test runs again. With now 500 and
    // peak 300, a thread that stores 600 first makes the exchange fail, and 500 > 600 then ends
    // the loop without lowering the peak.
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void* Counted(void* block) noexcept {
    if (block) {
        Count(block);
    }
    return block;
}

// Has to run before the block is freed, since malloc_usable_size needs a live block. Null is
// skipped because deleting a null pointer is legal.
void Uncount(void* block) noexcept {
    if (block) {
        liveBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)),
                            std::memory_order_relaxed);
    }
}

#ifndef VT_ALLOCATION_METER_WRAPS
void* OrThrow(void* block) {
    if (block) {
        return block;
    }
    throw std::bad_alloc();
}

void* Allocate(std::size_t size) noexcept {
    // malloc(0) may return null, which OrThrow would take for a lack of memory, so an empty
    // request becomes one byte.
    return Counted(std::malloc(size == 0 ? 1 : size));
}

void Release(void* block) noexcept {
    Uncount(block);
    std::free(block);
}
#endif

} // namespace

namespace robustness {

std::int64_t LiveHeapBytes() {
    return liveBytes.load(std::memory_order_relaxed);
}

std::int64_t PeakHeapBytes() {
    return peakBytes.load(std::memory_order_relaxed);
}

// With 1000 bytes live the peak becomes 1000; 300 more allocated and freed again leave it at 1300.
void ResetHeapPeak() {
    peakBytes.store(liveBytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

} // namespace robustness

#ifndef VT_ALLOCATION_METER_WRAPS
// The replaceable allocation functions (the aligned forms keep their own implementation,
// which nothing here uses).
void* operator new(std::size_t size) {
    return OrThrow(Allocate(size));
}
void* operator new[](std::size_t size) {
    return OrThrow(Allocate(size));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* block) noexcept {
    Release(block);
}
void operator delete[](void* block) noexcept {
    Release(block);
}
// The size is ignored, as Uncount measures the block.
void operator delete(void* block, std::size_t) noexcept {
    Release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    Release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    Release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Release(block);
}
#else
// clang's ThreadSanitizer runtime links its own allocation functions whole into the
// program, so they cannot be replaced; the linker sends every call to the same forms as
// above through these wrappers instead (see CMakeLists.txt), which count around the
// runtime's own. The names are the Itanium manglings of those forms.
extern "C" {
// The linker binds a __real_ name to the runtime's own function; extern "C" keeps these names
// exactly as spelled. The m in _Znwm stands for unsigned long, so std::size_t has to be that type.
void* __real__Znwm(std::size_t size);
void* __real__Znam(std::size_t size);
void* __real__ZnwmRKSt9nothrow_t(std::size_t size, const std::nothrow_t& tag) noexcept;
void* __real__ZnamRKSt9nothrow_t(std::size_t size, const std::nothrow_t& tag) noexcept;
void __real__ZdlPv(void* block) noexcept;
void __real__ZdaPv(void* block) noexcept;
void __real__ZdlPvm(void* block, std::size_t size) noexcept;
void __real__ZdaPvm(void* block, std::size_t size) noexcept;
void __real__ZdlPvRKSt9nothrow_t(void* block, const std::nothrow_t& tag) noexcept;
void __real__ZdaPvRKSt9nothrow_t(void* block, const std::nothrow_t& tag) noexcept;

// The runtime's throwing form reports failure itself, so no OrThrow is needed here.
void* __wrap__Znwm(std::size_t size) {
    return Counted(__real__Znwm(size));
}
void* __wrap__Znam(std::size_t size) {
    return Counted(__real__Znam(size));
}
void* __wrap__ZnwmRKSt9nothrow_t(std::size_t size, const std::nothrow_t& tag) noexcept {
    return Counted(__real__ZnwmRKSt9nothrow_t(size, tag));
}
void* __wrap__ZnamRKSt9nothrow_t(std::size_t size, const std::nothrow_t& tag) noexcept {
    return Counted(__real__ZnamRKSt9nothrow_t(size, tag));
}
void __wrap__ZdlPv(void* block) noexcept {
    Uncount(block);
    __real__ZdlPv(block);
}
void __wrap__ZdaPv(void* block) noexcept {
    Uncount(block);
    __real__ZdaPv(block);
}
void __wrap__ZdlPvm(void* block, std::size_t size) noexcept {
    Uncount(block);
    __real__ZdlPvm(block, size);
}
void __wrap__ZdaPvm(void* block, std::size_t size) noexcept {
    Uncount(block);
    __real__ZdaPvm(block, size);
}
void __wrap__ZdlPvRKSt9nothrow_t(void* block, const std::nothrow_t& tag) noexcept {
    Uncount(block);
    __real__ZdlPvRKSt9nothrow_t(block, tag);
}
void __wrap__ZdaPvRKSt9nothrow_t(void* block, const std::nothrow_t& tag) noexcept {
    Uncount(block);
    __real__ZdaPvRKSt9nothrow_t(block, tag);
}
}
#endif
