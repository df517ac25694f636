/*
 * Loads the splitter from a file and calls its COM entry points directly, so a filter can be made
 * without the module being registered. Load must succeed before the other methods are called, as
 * they use the function pointers it stores without checking them.
 */
#include "tools/host/splitter_module.h"

#include "platform/win32/dynamic_library.h"
#include "tools/cli/wide_text.h"

namespace {

template <typename Function>
Function Export(HMODULE module, const char* name) {
    // Through void (*)(), the type that stands for any function: Windows' FARPROC has a
    // return value, and converting that straight to another signature draws a warning.
    using AnyFunction = void (*)();
    return reinterpret_cast<Function>(reinterpret_cast<AnyFunction>(GetProcAddress(module, name)));
}

} // namespace

SplitterModule::~SplitterModule() {
    // The module is unloaded only once it reports that none of its objects are in use; freeing it
    // earlier would take the code away from under a live filter. Without that export it stays
    // loaded.
    if (module && canUnloadNow && canUnloadNow() == S_OK) {
        FreeLibrary(module);
    }
}

bool SplitterModule::Load(const std::filesystem::path& file, std::string& reason) {
    std::error_code error;
    // The overload with an error code makes an unreadable path count as no file instead of
    // throwing.
    if (file.empty() || !std::filesystem::is_regular_file(file, error)) {
        reason = "no splitter module here (name it with --module PATH or VT_FLV_MODULE)";
        return false;
    }
    module = LoadLibraryW(WidePath(file).c_str());
    if (!module) {
        reason = "the splitter module cannot be loaded";
        return false;
    }
    getClassObject = Export<GetClassObjectFunction>(module, "DllGetClassObject");
    canUnloadNow = Export<ServerFunction>(module, "DllCanUnloadNow");
    registerServer = Export<ServerFunction>(module, "DllRegisterServer");
    unregisterServer = Export<ServerFunction>(module, "DllUnregisterServer");
    // All four exports are required up front, even by a command that never registers anything.
    if (!getClassObject || !canUnloadNow || !registerServer || !unregisterServer) {
        reason = "not a splitter module (an export is missing)";
        return false;
    }
    return true;
}

HRESULT SplitterModule::CreateSplitter(ComPtr<IBaseFilter>& filter) {
    ComPtr<IClassFactory> factory;
    // This asks the loaded file itself for its class factory, where CoCreateInstance would look
    // the class up in the registry. The factory is released on return, and the caller holds the
    // filter alone.
    HRESULT hr = getClassObject(kSplitterClsid, IID_IClassFactory,
                                reinterpret_cast<void**>(factory.Receive()));
    if (FAILED(hr)) {
        return hr;
    }
    return factory->CreateInstance(nullptr, IID_IBaseFilter,
                                   reinterpret_cast<void**>(filter.Receive()));
}

HRESULT SplitterModule::Register() {
    return registerServer();
}

HRESULT SplitterModule::Unregister() {
    return unregisterServer();
}
