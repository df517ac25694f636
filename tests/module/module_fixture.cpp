// Loading the built module from its file over a temporary registry.
#include "tests/module/module_fixture.h"

#include "platform/sdk/hresult.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

// Gives the module tests a loaded module and a registry of their own. SetUp points
// VT_REGISTRY_FILE into a new temporary directory, which has to happen before a module registers,
// and TearDown undoes both. LoadedModule forwards to the exports by name, and KeyExists and
// StringValue read back what registration wrote. Wide widens char by char without decoding, so it
// suits ASCII text.
WideString Wide(const std::string& text) {
    return WideString(text.begin(), text.end());
}

LoadedModule::LoadedModule(const std::filesystem::path& file) {
    // A failed load raises nothing and leaves the handle null, which Loaded() reports.
    module = LoadLibraryW(Wide(file.string()).c_str());
}

// Interfaces obtained from the module must be released before this runs, as their code may be
// unmapped with it.
LoadedModule::~LoadedModule() {
    if (module) {
        FreeLibrary(module);
    }
}

// The cast is unchecked: Function must match the export's real signature. The callers invoke the
// result at once, so the module must be loaded and have the export.
template <typename Function>
Function LoadedModule::Export(const char* name) {
    return reinterpret_cast<Function>(GetProcAddress(module, name));
}

HRESULT LoadedModule::GetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    return Export<HRESULT (*)(REFCLSID, REFIID, void**)>("DllGetClassObject")(clsid, iid, object);
}

HRESULT LoadedModule::CanUnloadNow() {
    return Export<HRESULT (*)()>("DllCanUnloadNow")();
}

HRESULT LoadedModule::Register() {
    return Export<HRESULT (*)()>("DllRegisterServer")();
}

HRESULT LoadedModule::Unregister() {
    return Export<HRESULT (*)()>("DllUnregisterServer")();
}

void ModuleTest::SetUp() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/vt_module_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    directory = pattern;
    registryFile = directory / "registry.reg";
    ::setenv("VT_REGISTRY_FILE", registryFile.c_str(), 1);
}

void ModuleTest::TearDown() {
    ::unsetenv("VT_REGISTRY_FILE");
    // With an error_code, remove_all reports a failed removal here instead of throwing out of
    // TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

std::filesystem::path ModuleTest::ModuleFile() {
    return VT_MODULE_FILE;
}

std::filesystem::path ModuleTest::ModuleCopy(const std::string& name,
                                             const std::optional<std::string>& ini) {
    // Counts across all tests in the process, so two copies with the same name still get separate
    // directories.
    static int copies = 0;
    const auto dir = directory / ("copy" + std::to_string(copies++));
    std::filesystem::create_directories(dir);
    const auto file = dir / (name + ".ax");
    std::filesystem::copy_file(ModuleFile(), file);
    if (ini) {
        std::ofstream(dir / (name + ".ini")) << *ini;
    }
    return file;
}

bool ModuleTest::KeyExists(const WideString& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

std::optional<WideString> ModuleTest::StringValue(const WideString& path, const WCHAR* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    WCHAR buffer[1024];
    // The size is in bytes, not characters.
    DWORD size = sizeof buffer;
    DWORD type = 0;
    const LONG result =
        RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ) {
        return std::nullopt;
    }
    return WideString(buffer);
}

void ModuleTest::CreateKey(const WideString& path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

namespace {

constexpr char kTraceVariable[] = "VT_FLV_TRACE";

void SetTraceVariable(const char* value) {
    if (value) {
        ::setenv(kTraceVariable, value, 1);
    } else {
        ::unsetenv(kTraceVariable);
    }
}

} // namespace

ScopedTraceVariable::ScopedTraceVariable(const char* value) {
    if (const char* old = std::getenv(kTraceVariable)) {
        // Copied before the variable is changed, since setenv may invalidate the pointer from
        // getenv. If the variable was unset, previous stays empty and the destructor unsets it
        // again.
        previous = old;
    }
    SetTraceVariable(value);
}

ScopedTraceVariable::~ScopedTraceVariable() {
    SetTraceVariable(previous ? previous->c_str() : nullptr);
}
