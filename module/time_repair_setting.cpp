#include "module/time_repair_setting.h"

#include "flv/flv_splitter.h"
#include "module/flv_module.h"
#include "platform/win32/ini.h"

#include <limits>

namespace {

struct TimeRepairThresholds {
    DWORD backwardMs = kFlvBackwardJumpRepairMs;
    DWORD forwardMs = 0;
};

// Made by the first call, within the load steps, whatever the order of the files' static
// objects.
TimeRepairThresholds& Thresholds() {
    static TimeRepairThresholds thresholds;
    return thresholds;
}

// GetPrivateProfileInt gives 0 for text that is not a number, and a negative number as a
// large unsigned one: both keep the default.
DWORD ReadThreshold(const char* key, DWORD defaultMs, const char* iniPath) {
    const UINT value =
        GetPrivateProfileIntA(kTimeLineSection, key, static_cast<INT>(defaultMs), iniPath);
    const bool fits = value >= 1 && value <= std::numeric_limits<std::int32_t>::max();
    return fits ? DWORD{value} : defaultMs;
}

} // namespace

void LoadTimeRepairSetting() {
    TimeRepairThresholds& thresholds = Thresholds();
    thresholds = {};
    char iniPath[kModulePathChars];
    if (!ModuleIniPath(iniPath)) {
        return;
    }
    thresholds.backwardMs = ReadThreshold(kBackwardJumpKey, thresholds.backwardMs, iniPath);
    thresholds.forwardMs = ReadThreshold(kForwardJumpKey, thresholds.forwardMs, iniPath);
}

CUnknown* CreateConfiguredSplitter(LPUNKNOWN outer, HRESULT* phr) {
    CUnknown* object = CFLVSplitter::CreateInstance(outer, phr);
    if (object) {
        const TimeRepairThresholds& thresholds = Thresholds();
        static_cast<CFLVSplitter*>(object)->SetTimeRepair(thresholds.backwardMs,
                                                          thresholds.forwardMs);
    }
    return object;
}
