// The libFuzzer entry of one target; VT_FUZZ_ENTRY names its entry function.
#include "fuzz/fuzz_targets.h"

#ifndef VT_FUZZ_ENTRY
#error "VT_FUZZ_ENTRY must name the target's entry function"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return VT_FUZZ_ENTRY(data, size);
}
