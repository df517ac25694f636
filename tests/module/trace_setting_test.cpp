// The module's trace setting, read at load: the INI section [Trace], and the environment
// variable over it.
#include "tests/module/module_fixture.h"

namespace {

using TraceSettingTest = ModuleTest;

TEST_F(TraceSettingTest, TheIniSectionTraceNamesTheTraceFile) {
    const ScopedTraceVariable unset(nullptr);
    const std::filesystem::path log = directory / "ini.log";
    LoadedModule module(ModuleCopy("Traced", "[Trace]\nOutput=" + log.string() + "\n"));
    ASSERT_TRUE(module.Loaded());
    EXPECT_TRUE(std::filesystem::exists(log)); // opened for appending at load
}

TEST_F(TraceSettingTest, TheEnvironmentComesBeforeTheIniFile) {
    const std::filesystem::path fromIni = directory / "ini.log";
    const std::filesystem::path fromEnvironment = directory / "environment.log";
    const ScopedTraceVariable set(fromEnvironment.string().c_str());
    LoadedModule module(ModuleCopy("Traced", "[Trace]\nOutput=" + fromIni.string() + "\n"));
    ASSERT_TRUE(module.Loaded());
    EXPECT_TRUE(std::filesystem::exists(fromEnvironment));
    EXPECT_FALSE(std::filesystem::exists(fromIni));
}

} // namespace
