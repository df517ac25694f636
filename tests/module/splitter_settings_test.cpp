// The splitter settings of the INI file beside the module: the flow control's time bound
// reaches every filter the module makes, and a value that is no number is ignored.
#include "flv/flv_splitter.h"
#include "tests/module/module_fixture.h"

#include <fstream>
#include <iterator>

namespace {

using SplitterSettingsTest = ModuleTest;

// Loads `module`, makes one filter with it, and returns what the trace wrote into `log`.
std::string TraceOfOneFilter(const std::filesystem::path& module,
                             const std::filesystem::path& log) {
    LoadedModule loaded(module);
    EXPECT_TRUE(loaded.Loaded());
    IClassFactory* factory = nullptr;
    EXPECT_EQ(loaded.GetClassObject(CLSID_VTFLVSplitter, IID_IClassFactory,
                                    reinterpret_cast<void**>(&factory)),
              S_OK);
    if (factory) {
        IUnknown* filter = nullptr;
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&filter)),
                  S_OK);
        if (filter) {
            filter->Release();
        }
        factory->Release();
    }
    std::ifstream in(log);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(SplitterSettingsTest, TheQueueTimeBoundComesFromTheIniFile) {
    const ScopedTraceVariable unset(nullptr);
    struct Case {
        const char* value;
        const char* traced;
    };
    const Case cases[] = {
        {"2500", "queue time bound 2500 ms, from the INI file"},
        {"0", "queue time bound 0 ms, from the INI file"},
        {"soon", "QueueTimeBoundMs=soon is not a whole number of milliseconds"},
        {"-5", "QueueTimeBoundMs=-5 is not a whole number of milliseconds"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::filesystem::path log = directory / ("settings" + std::to_string(n) + ".log");
        const std::filesystem::path module = ModuleCopy(
            "Configured" + std::to_string(n++),
            "[Trace]\nOutput=" + log.string() + "\n[Splitter]\nQueueTimeBoundMs=" + c.value + "\n");
        EXPECT_NE(TraceOfOneFilter(module, log).find(c.traced), std::string::npos);
    }
}

} // namespace
