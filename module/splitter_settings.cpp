#include "module/splitter_settings.h"

#include "flv/flv_splitter.h"
#include "module/flv_module.h"
#include "platform/win32/ini.h"
#include "splitter/private_interfaces.h"
#include "trace/trace.h"

#include <charconv>
#include <cstring>
#include <optional>

namespace {

// Written at load, before any instance can be made; read by every creation.
std::optional<LONG>& QueueTimeBoundMs() {
    static std::optional<LONG> value;
    return value;
}

std::optional<LONG> ParseMilliseconds(const char* text) {
    LONG value = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc() || stop != end || value < 0) {
        return std::nullopt;
    }
    return value;
}

} // namespace

void ReadSplitterSettings() {
    QueueTimeBoundMs().reset();
    char iniPath[kModulePathChars];
    if (!ModuleIniPath(iniPath)) {
        return;
    }
    char text[32] = "";
    GetPrivateProfileStringA(kSplitterSection, kQueueTimeBoundKey, "", text, sizeof text, iniPath);
    if (text[0] == 0) {
        return;
    }
    QueueTimeBoundMs() = ParseMilliseconds(text);
    if (!QueueTimeBoundMs()) {
        VT_TRACE("INI [%s] %s=%s is not a whole number of milliseconds; the default stays",
                 kSplitterSection, kQueueTimeBoundKey, text);
    }
}

CUnknown* CreateConfiguredSplitter(LPUNKNOWN outer, HRESULT* phr) {
    CUnknown* created = CFLVSplitter::CreateInstance(outer, phr);
    if (!created || !QueueTimeBoundMs()) {
        return created;
    }
    LONG bound = *QueueTimeBoundMs();
    static_cast<CFLVSplitter*>(created)->SetParameter(kBackdoorQueueTimeBoundMs, &bound);
    VT_TRACE("flow control: queue time bound %ld ms, from the INI file", static_cast<long>(bound));
    return created;
}
