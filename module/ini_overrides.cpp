// The INI overrides of the factory templates: an optional file beside the module, named
// after it with the extension .ini, can rename the filter, change its class identifier and
// merit, or keep it out of the filter mapper.
#include "module/flv_module.h"
#include "platform/sdk/filter_mapper.h"
#include "platform/win32/code_page.h"
#include "platform/win32/ini.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr int kNameChars = 260;
constexpr int kGuidChars = 39; // a braced GUID and its terminator
constexpr int kBareGuidLength = 36;

// Module-lifetime storage the templates refer to after the overrides, one per template.
constexpr std::size_t kTemplateSlots = 1;
WCHAR nameBuffers[kTemplateSlots][kNameChars];
CLSID clsidStorage[kTemplateSlots];
AMOVIESETUP_FILTER substituteSetup;

bool ToWide(const char* text, WCHAR* out, int capacity) {
    return MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, out, capacity) > 0;
}

void OverrideName(CFactoryTemplate& entry, std::size_t index, const char* section,
                  const char* iniPath) {
    char defaultName[kNameChars] = "";
    if (WideCharToMultiByte(CP_THREAD_ACP, 0, entry.name, -1, defaultName, kNameChars, nullptr,
                            nullptr) == 0) {
        defaultName[0] = 0; // no default
    }
    char name[kNameChars];
    GetPrivateProfileStringA(section, "Name", defaultName, name, kNameChars, iniPath);
    WCHAR converted[kNameChars];
    if (!ToWide(name, converted, kNameChars)) {
        return; // a name that does not convert leaves the current one
    }
    std::memcpy(nameBuffers[index], converted, sizeof converted);
    entry.name = nameBuffers[index];
}

// The "Guid" value, 36 characters without braces; anything else keeps the current one.
void OverrideClassId(CFactoryTemplate& entry, std::size_t index, const char* section,
                     const char* iniPath) {
    const CLSID current = *entry.clsid;
    clsidStorage[index] = current;
    entry.clsid = &clsidStorage[index];
    WCHAR wideSection[64];
    WCHAR wideIniPath[kModulePathChars];
    if (!ToWide(section, wideSection, 64) || !ToWide(iniPath, wideIniPath, kModulePathChars)) {
        return;
    }
    WCHAR value[kGuidChars];
    const DWORD length = GetPrivateProfileStringW(wideSection, WIDE("Guid"), WIDE(""), value,
                                                  kGuidChars, wideIniPath);
    if (length == 0 || length != kBareGuidLength) {
        return;
    }
    WCHAR braced[kGuidChars];
    braced[0] = u'{';
    std::memcpy(braced + 1, value, sizeof(WCHAR) * kBareGuidLength);
    braced[kBareGuidLength + 1] = u'}';
    braced[kBareGuidLength + 2] = 0;
    CLSID parsed{};
    if (SUCCEEDED(CLSIDFromString(braced, &parsed))) {
        clsidStorage[index] = parsed;
    }
}

void OverrideSetup(CFactoryTemplate& entry, const char* section, const char* iniPath) {
    if (!entry.setupFilter) {
        return;
    }
    const auto merit = static_cast<INT>(entry.setupFilter->dwMerit);
    if (GetPrivateProfileIntA(section, "AMFILTER", merit, iniPath) == 0) {
        entry.setupFilter = nullptr;
        return;
    }
    substituteSetup.clsID = entry.clsid;
    substituteSetup.strName = entry.name;
    substituteSetup.dwMerit = GetPrivateProfileIntA(section, "Merit", merit, iniPath);
    substituteSetup.nPins = kFlvSplitterSetup.nPins;
    substituteSetup.lpPin = kFlvSplitterSetup.lpPin;
    entry.setupFilter = &substituteSetup;
}

} // namespace

void ApplyIniOverrides(BOOL, const CLSID*) {
    char iniPath[kModulePathChars];
    std::error_code error;
    if (!ModuleIniPath(iniPath) || !std::filesystem::exists(iniPath, error) || g_cTemplates == 0) {
        return;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(g_cTemplates) && i < kTemplateSlots; ++i) {
        CFactoryTemplate& entry = g_Templates[i];
        OverrideName(entry, i, g_TemplateSections[i], iniPath);
        OverrideClassId(entry, i, g_TemplateSections[i], iniPath);
        OverrideSetup(entry, g_TemplateSections[i], iniPath);
    }
}
