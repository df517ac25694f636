#include "module/trace_setting.h"

#include "module/flv_module.h"
#include "platform/win32/ini.h"
#include "trace/trace_sinks.h"

#include <cstdlib>
#include <new>

namespace {

// The sink installed at load. Made by the first call, within the load steps, so that it is
// destroyed after the unload steps, whatever the order of the files' static objects.
std::unique_ptr<TraceSink>& ModuleSink() {
    static std::unique_ptr<TraceSink> sink;
    return sink;
}

} // namespace

void StartTrace() {
    // The environment comes first: it is the session's choice (flvsplit --trace sets it),
    // over the file's lasting one.
    char fromIni[kModulePathChars] = "";
    const char* setting = std::getenv(kTraceEnvironmentVariable);
    if (!setting || setting[0] == 0) {
        char iniPath[kModulePathChars];
        if (ModuleIniPath(iniPath)) {
            GetPrivateProfileStringA(kTraceSection, kTraceKey, "", fromIni, kModulePathChars,
                                     iniPath);
        }
        setting = fromIni;
    }
    try {
        ModuleSink() = MakeTraceSink(setting);
    } catch (const std::bad_alloc&) {
        return; // no memory for the sink: the module loads without its trace
    }
    SetTraceSink(ModuleSink().get());
}

void StopTrace() {
    SetTraceSink(nullptr);
    ModuleSink().reset();
}
