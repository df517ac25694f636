// The splitter module loaded from its file, as a host loads an in-process server it knows
// by path: its four exports, and the filter made through its class factory.
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/sdk/dshow_interfaces.h"

#include <filesystem>
#include <string>

// The filter's published class identifier.
inline constexpr CLSID kSplitterClsid = {
    0x6B1E42A7, 0x3C58, 0x4F0D, {0x9A, 0x21, 0x7E, 0x84, 0xC3, 0xD5, 0xB0, 0xF6}};

class SplitterModule {
public:
    SplitterModule() = default;
    // Frees the module only when it says it can be unloaded: a filter still alive keeps it.
    ~SplitterModule();
    SplitterModule(const SplitterModule&) = delete;
    SplitterModule& operator=(const SplitterModule&) = delete;

    // False, with the reason, when the file is missing, cannot be loaded or lacks an export.
    [[nodiscard]] bool Load(const std::filesystem::path& file, std::string& reason);

    // DllGetClassObject, IClassFactory::CreateInstance, IBaseFilter.
    [[nodiscard]] HRESULT CreateSplitter(ComPtr<IBaseFilter>& filter);
    [[nodiscard]] HRESULT Register();
    [[nodiscard]] HRESULT Unregister();

private:
    using GetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    using ServerFunction = HRESULT(STDAPICALLTYPE*)();

    HMODULE module = nullptr;
    GetClassObjectFunction getClassObject = nullptr;
    ServerFunction canUnloadNow = nullptr;
    ServerFunction registerServer = nullptr;
    ServerFunction unregisterServer = nullptr;
};
