// Loading and unloading the module over and over holds no more heap than loading it once.
#include "platform/win32/dynamic_library.h"
#include "tests/module/module_fixture.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstddef>

namespace {

std::size_t HeapInUse() {
    return mallinfo2().uordblks;
}

bool LoadAndUnload(const WideString& file) {
    HMODULE module = LoadLibraryW(file.c_str());
    if (module == nullptr) {
        return false;
    }
    // Its entry point runs the module's code, as a host's first call does.
    using CanUnloadNow = HRESULT (*)();
    auto* canUnloadNow = reinterpret_cast<CanUnloadNow>(GetProcAddress(module, "DllCanUnloadNow"));
    const bool called = canUnloadNow != nullptr && canUnloadNow() == S_OK;
    return FreeLibrary(module) && called;
}

TEST(ModuleUnloadTest, RepeatedLoadsLeaveNoHeapBehind) {
    const WideString file = Wide(VT_MODULE_FILE);
    ASSERT_TRUE(LoadAndUnload(file)); // the loader's own caches fill once
    const std::size_t before = HeapInUse();
    constexpr int kCycles = 16;
    for (int i = 0; i < kCycles; ++i) {
        ASSERT_TRUE(LoadAndUnload(file));
    }
    // A block kept per load (the C++ runtime's exception pool is 70 KiB) would add up to more
    // than a megabyte.
    EXPECT_LT(HeapInUse(), before + 64 * 1024);
}

} // namespace
