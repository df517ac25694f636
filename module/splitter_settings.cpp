/*
 * Keeps one set of INI values for the whole module and applies it to each splitter as it is
 * created. ReadSplitterSettings fills the shared record and CreateConfiguredSplitter only reads
 * it. Neither takes a lock, so the load has to finish before the first creation. Text that cannot
 * be used is dropped while reading, so creation applies the values without checking them again.
 */
#include "module/splitter_settings.h"

#include "flv/flv_splitter.h"
#include "module/flv_module.h"
#include "platform/win32/ini.h"
#include "splitter/private_interfaces.h"
#include "trace/trace.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <optional>

namespace {

struct SplitterSettings {
    DWORD backwardJumpMs = kFlvBackwardJumpRepairMs;
    DWORD forwardJumpMs = 0;
    std::optional<LONG> queueTimeBoundMs; // the filter's default when absent
};

// Written at load, before any instance can be made; read by every creation. Made by the first
// call, whatever the order of the files' static objects.
SplitterSettings& Settings() {
    static SplitterSettings settings;
    return settings;
}

// GetPrivateProfileInt gives 0 for text that is not a number, and a negative number as a
// large unsigned one: both keep the default.
DWORD ReadThreshold(const char* key, DWORD defaultMs, const char* iniPath) {
    const UINT value =
        GetPrivateProfileIntA(kTimeLineSection, key, static_cast<INT>(defaultMs), iniPath);
    // "-5" arrives as 4294967291 and fails the upper limit. A written 0 looks the same as text
    // that is not a number, so it keeps the default too.
    const bool fits = value >= 1 && value <= std::numeric_limits<std::int32_t>::max();
    return fits ? DWORD{value} : defaultMs;
}

std::optional<LONG> ParseMilliseconds(const char* text) {
    LONG value = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    // The whole text must be consumed: "250ms" stops at the "m" and is refused, as is a number too
    // large for LONG.
    if (error != std::errc() || stop != end || value < 0) {
        return std::nullopt;
    }
    return value;
}

std::optional<LONG> ReadQueueTimeBound(const char* iniPath) {
    char text[32] = "";
    GetPrivateProfileStringA(kSplitterSection, kQueueTimeBoundKey, "", text, sizeof text, iniPath);
    // A missing key and an empty value both end here, without a trace line.
    if (text[0] == 0) {
        return std::nullopt;
    }
    std::optional<LONG> bound = ParseMilliseconds(text);
    if (!bound) {
        VT_TRACE("INI [%s] %s=%s is not a whole number of milliseconds; the default stays",
                 kSplitterSection, kQueueTimeBoundKey, text);
    }
    return bound;
}

} // namespace

void ReadSplitterSettings() {
    SplitterSettings& settings = Settings();
    // Starting from the defaults matters twice: they stay when there is no INI path, and they are
    // the fallbacks passed to ReadThreshold below.
    settings = {};
    char iniPath[kModulePathChars];
    if (!ModuleIniPath(iniPath)) {
        return;
    }
    settings.backwardJumpMs = ReadThreshold(kBackwardJumpKey, settings.backwardJumpMs, iniPath);
    settings.forwardJumpMs = ReadThreshold(kForwardJumpKey, settings.forwardJumpMs, iniPath);
    settings.queueTimeBoundMs = ReadQueueTimeBound(iniPath);
}

CUnknown* CreateConfiguredSplitter(LPUNKNOWN outer, HRESULT* phr) {
    CUnknown* created = CFLVSplitter::CreateInstance(outer, phr);
    if (!created) {
        return created;
    }
    auto* splitter = static_cast<CFLVSplitter*>(created);
    const SplitterSettings& settings = Settings();
    splitter->SetTimeRepair(settings.backwardJumpMs, settings.forwardJumpMs);
    // This tests presence, not value: a bound of 0 from the file is still passed on.
    if (settings.queueTimeBoundMs) {
        LONG bound = *settings.queueTimeBoundMs;
        splitter->SetParameter(kBackdoorQueueTimeBoundMs, &bound);
        VT_TRACE("flow control: queue time bound %ld ms, from the INI file",
                 static_cast<long>(bound));
    }
    return created;
}
