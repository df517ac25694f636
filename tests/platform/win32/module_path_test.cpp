// Module paths: the program's and a shared module's file, truncation, and path splitting.
#include "platform/sdk/hresult.h"
#include "platform/win32/last_error.h"
#include "platform/win32/module_path.h"

#include "tests/platform/registry/temporary_registry.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The kernel's link to the running program gives an expected path that does not depend on the
// functions under test.
std::string ProgramFile() {
    return fs::read_symlink("/proc/self/exe").string();
}

// Uses the returned length and not the terminator, so a failed call gives an empty string and a
// wrong length shows in the comparison.
std::string FileNameOf(HMODULE module) {
    char path[4096];
    const DWORD length = GetModuleFileNameA(module, path, sizeof path);
    return std::string(path, length);
}

// Finds the module whose mapping holds the address. The reference count is left unchanged, so the
// handle needs no release and is good only while the library stays loaded.
HMODULE ModuleHolding(const void* address) {
    HMODULE module = nullptr;
    EXPECT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                       GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   static_cast<LPCWSTR>(address), &module));
    return module;
}

// dlopen's handle, closed at the end of the scope.
class LoadedLibrary {
public:
    // RTLD_NOW resolves the symbols at once, so a library with missing ones fails here. The handle
    // is then null, which operator bool reports.
    explicit LoadedLibrary(const char* path) : handle(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedLibrary() {
        if (handle != nullptr) {
            ::dlclose(handle);
        }
    }
    // A copy would close the same handle a second time.
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    // A null handle means RTLD_DEFAULT in glibc and would search the whole program, so the tests
    // assert that the library loaded before they call this.
    void* Symbol(const char* name) const { return ::dlsym(handle, name); }
    explicit operator bool() const { return handle != nullptr; }

private:
    void* handle;
};

void* AddressOf(const LoadedLibrary& library, const char* symbol) {
    void* address = library.Symbol(symbol);
    EXPECT_NE(address, nullptr) << symbol;
    return address;
}

// Needed only for its address, which lies in the program itself.
int SomethingInTheProgram() {
    return 0;
}

TEST(ModulePathTest, TheProgramByNullOrByAnAddressInIt) {
    EXPECT_EQ(FileNameOf(nullptr), ProgramFile());
    const auto function = &SomethingInTheProgram;
    void* address = nullptr;
    static_assert(sizeof address == sizeof function);
    // The bits are copied because C++ does not guarantee a cast from a function pointer to void*.
    // The static_assert above makes sure that both have the same size.
    std::memcpy(&address, &function, sizeof address);
    EXPECT_EQ(FileNameOf(ModuleHolding(address)), ProgramFile());
}

TEST(ModulePathTest, ASharedModuleFindsItsOwnFile) {
    const LoadedLibrary module(VT_TEST_MODULE);
    ASSERT_TRUE(module);
    const HMODULE handle = ModuleHolding(AddressOf(module, "DllGetClassObject"));
    EXPECT_EQ(FileNameOf(handle), VT_TEST_MODULE);
    WCHAR wide[4096];
    const DWORD length = GetModuleFileNameW(handle, wide, 4096);
    const std::string expected = VT_TEST_MODULE;
    EXPECT_EQ(std::u16string(wide, length), std::u16string(expected.begin(), expected.end()));

    SetLastError(0);
    char path[64];
    // Only the exact start of a module is a handle. An address 16 bytes further on is refused,
    // although it lies close to a loaded module.
    EXPECT_EQ(GetModuleFileNameA(static_cast<BYTE*>(handle) + 16, path, sizeof path), 0u)
        << "not the start of a module";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(ModulePathTest, AModuleOpenedByARelativeNameStillHasItsFullPath) {
    const fs::path file = VT_TEST_MODULE_WITHOUT_EXPORTS;
    const fs::path before = fs::current_path();
    fs::current_path(file.parent_path());
    // The "./" matters: dlopen looks for a name without a slash in the library search path, not in
    // the current directory.
    const std::string relative = "./" + file.filename().string();
    const LoadedLibrary module(relative.c_str());
    // Restored before the assertion, which may leave the test. The current directory belongs to
    // the process and would otherwise stay changed for later tests.
    fs::current_path(before);
    ASSERT_TRUE(module);
    EXPECT_EQ(FileNameOf(ModuleHolding(AddressOf(module, "VtNotAComServer"))), file.string());
}

TEST(ModulePathTest, ASmallBufferGetsATruncatedTerminatedName) {
    const std::string full = ProgramFile();
    char path[5] = {'#', '#', '#', '#', '#'};
    SetLastError(0);
    // Five bytes hold four characters and the terminator. The result is the buffer size, 5, and
    // not the length of the text, so the last error is what marks the cut.
    EXPECT_EQ(GetModuleFileNameA(nullptr, path, 5), 5u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(path), full.substr(0, 4));
    WCHAR wide[5];
    EXPECT_EQ(GetModuleFileNameW(nullptr, wide, 5), 5u);
    EXPECT_EQ(wide[4], 0);
}

TEST(ModulePathTest, OnlyTheAddressFormOfTheHandleQueryIsOffered) {
    // Starts non-null to show that the refused call clears it.
    HMODULE module = reinterpret_cast<HMODULE>(1);
    SetLastError(0);
    EXPECT_FALSE(GetModuleHandleExW(0, u"libc.so.6", &module));
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Address 16 lies in the first page, which no module occupies, so the flags are accepted and
    // the lookup itself fails.
    EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                    reinterpret_cast<LPCWSTR>(16), &module));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

// The directory keeps its final slash and the extension its dot, so the parts joined together give
// the path again.
struct SplitCase {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
};

TEST(ModulePathSplitTest, SplitsDirectoryNameAndExtension) {
    // Only a dot after the last slash starts an extension, so "a.b/c" has none. The last such dot
    // counts: "archive.tar.gz" gives ".gz", and ".hidden" is all extension with an empty name.
    const SplitCase cases[] = {
        {"/opt/filters/VTFLVSplitter.ax", "/opt/filters/", "VTFLVSplitter", ".ax"},
        {"name", "", "name", ""},
        {"/dir/", "/dir/", "", ""},
        {"a.b/c", "a.b/", "c", ""},
        {"/x/.hidden", "/x/", "", ".hidden"},
        {"archive.tar.gz", "", "archive.tar", ".gz"},
    };
    for (const SplitCase& each : cases) {
        SCOPED_TRACE(::testing::Message() << each.path);
        char drive[3], dir[256], name[256], ext[256];
        ASSERT_EQ(_splitpath_s(each.path, drive, 3, dir, 256, name, 256, ext, 256), 0);
        EXPECT_STREQ(drive, "") << each.path;
        EXPECT_STREQ(dir, each.dir) << each.path;
        EXPECT_STREQ(name, each.name) << each.path;
        EXPECT_STREQ(ext, each.ext) << each.path;
    }
}

TEST(ModulePathSplitTest, TheIniFileOfAModuleLiesBesideIt) {
    // Room for each part at its largest and the four characters of ".ini". The parts' own
    // terminators leave space for the final one.
    char drive[3], dir[256], name[256], ext[256], ini[3 + 256 + 256 + 4];
    ASSERT_EQ(_splitpath_s("/opt/filters/X.ax", drive, 3, dir, 256, name, 256, ext, 256), 0);
    std::snprintf(ini, sizeof ini, "%s%s%s.ini", drive, dir, name);
    EXPECT_STREQ(ini, "/opt/filters/X.ini");
}

TEST(ModulePathSplitTest, RefusesInconsistentOrSmallBuffers) {
    // Filled beforehand so that the checks can tell an emptied buffer from an untouched one.
    // "/long/dir/" has ten characters and cannot fit in four.
    char dir[4] = "xx", name[256] = "xx", ext[256] = "xx";
    EXPECT_EQ(_splitpath_s("/long/dir/X.ax", nullptr, 0, dir, 4, name, 256, ext, 256), ERANGE);
    EXPECT_STREQ(dir, "");
    EXPECT_STREQ(name, "") << "every buffer is emptied";
    EXPECT_EQ(_splitpath_s(nullptr, nullptr, 0, dir, 4, name, 256, ext, 256), EINVAL);
    // A null buffer must come with size 0. This pair contradicts itself and gives EINVAL, while
    // the next call skips its parts properly.
    EXPECT_EQ(_splitpath_s("/a", nullptr, 3, dir, 4, name, 256, ext, 256), EINVAL);
    EXPECT_EQ(_splitpath_s("/a", nullptr, 0, nullptr, 0, name, 256, nullptr, 0), 0)
        << "components may be skipped";
    EXPECT_STREQ(name, "a");
}

} // namespace
