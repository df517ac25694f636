// The module's trace setting, read at load: the INI section [Trace], and the environment
// variable over it.
#include "tests/module/module_fixture.h"

#include <cstdlib>

namespace {

// VT_FLV_TRACE for the life of the object (unset for none), and as it was afterwards.
class TraceVariable {
public:
    explicit TraceVariable(const char* value) {
        if (const char* old = std::getenv(kName)) {
            previous = old;
        }
        Apply(value);
    }
    ~TraceVariable() { Apply(previous ? previous->c_str() : nullptr); }
    TraceVariable(const TraceVariable&) = delete;
    TraceVariable& operator=(const TraceVariable&) = delete;

private:
    static constexpr char kName[] = "VT_FLV_TRACE";
    static void Apply(const char* value) {
        if (value) {
            ::setenv(kName, value, 1);
        } else {
            ::unsetenv(kName);
        }
    }
    std::optional<std::string> previous;
};

using TraceSettingTest = ModuleTest;

TEST_F(TraceSettingTest, TheIniSectionTraceNamesTheTraceFile) {
    const TraceVariable unset(nullptr);
    const std::filesystem::path log = directory / "ini.log";
    LoadedModule module(ModuleCopy("Traced", "[Trace]\nOutput=" + log.string() + "\n"));
    ASSERT_TRUE(module.Loaded());
    EXPECT_TRUE(std::filesystem::exists(log)); // opened for appending at load
}

TEST_F(TraceSettingTest, TheEnvironmentComesBeforeTheIniFile) {
    const std::filesystem::path fromIni = directory / "ini.log";
    const std::filesystem::path fromEnvironment = directory / "environment.log";
    const TraceVariable set(fromEnvironment.string().c_str());
    LoadedModule module(ModuleCopy("Traced", "[Trace]\nOutput=" + fromIni.string() + "\n"));
    ASSERT_TRUE(module.Loaded());
    EXPECT_TRUE(std::filesystem::exists(fromEnvironment));
    EXPECT_FALSE(std::filesystem::exists(fromIni));
}

} // namespace
