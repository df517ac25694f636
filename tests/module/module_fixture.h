// The built module loaded from its file, as a host loads it, over a temporary registry.
#pragma once

#include "platform/registry/registry.h"
#include "platform/sdk/unknown.h"
#include "platform/win32/dynamic_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

using WideString = std::basic_string<WCHAR>;

WideString Wide(const std::string& text);

// A loaded copy of the module; a copy in its own directory can have its own INI file.
class LoadedModule {
public:
    explicit LoadedModule(const std::filesystem::path& file);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool Loaded() const { return module != nullptr; }
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object);
    HRESULT CanUnloadNow();
    HRESULT Register();
    HRESULT Unregister();

private:
    template <typename Function>
    Function Export(const char* name);

    HMODULE module = nullptr;
};

// VT_FLV_TRACE for the life of the object (unset for none), and as it was afterwards.
class ScopedTraceVariable {
public:
    explicit ScopedTraceVariable(const char* value);
    ~ScopedTraceVariable();
    ScopedTraceVariable(const ScopedTraceVariable&) = delete;
    ScopedTraceVariable& operator=(const ScopedTraceVariable&) = delete;

private:
    std::optional<std::string> previous;
};

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The built module file.
    static std::filesystem::path ModuleFile();
    // A copy of the module in a fresh directory, named `name` (".ax" added), with `ini` as
    // its INI file when given.
    std::filesystem::path ModuleCopy(const std::string& name,
                                     const std::optional<std::string>& ini = std::nullopt);

    // Registry reads under HKEY_CLASSES_ROOT.
    bool KeyExists(const WideString& path);
    std::optional<WideString> StringValue(const WideString& path, const WCHAR* name);
    void CreateKey(const WideString& path);

    std::filesystem::path directory;
    std::filesystem::path registryFile;
};
