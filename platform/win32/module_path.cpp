/*
 * Finds modules by address through the dynamic loader and turns a module's load address into its
 * file path, using /proc where the loader has no full path. The name calls share one route:
 * ModuleFilePath finds the path, a converter sets the character type, and DeliverPath copies it
 * and reports truncation. Failures go through the thread's last error, which success leaves alone.
 * The path splitter stands apart and returns its error code directly.
 */
#include "platform/win32/module_path.h"

#include "platform/sdk/hresult.h"
#include "platform/win32/last_error.h"
#include "platform/win32/utf_convert.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace {

// The largest buffer tried, so the longest path accepted is 65535 bytes.
constexpr std::size_t kMaxPathBytes = 1u << 16;

bool ProgramPath(std::string& path) {
    std::vector<char> buffer(4096);
    while (buffer.size() <= kMaxPathBytes) { // doubles up to the bound
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return false;
        }
        // readlink neither terminates its result nor reports truncation. A completely filled
        // buffer may hold a cut path, so only a shorter result is accepted, and its length marks
        // the end.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            path.assign(buffer.data(), static_cast<std::size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
    return false;
}

// The file mapped at `base`, from the kernel's list of the process's mappings; for a
// module whose loader name is not an absolute path (one opened by a relative name).
bool MappedPath(const void* base, std::string& path) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const auto address = reinterpret_cast<std::uintptr_t>(base);
    while (std::getline(maps, line)) { // the kernel's list is finite
        unsigned long long start = 0;
        int pathStart = 0;
        // Reads the start address, skips the end and four more fields, and lets %n record where
        // the path begins. %n does not count in sscanf's result, so `pathStart` staying 0 is what
        // shows a line that ended early.
        if (std::sscanf(line.c_str(), "%llx-%*x %*s %*s %*s %*s %n", &start, &pathStart) < 1 ||
            pathStart <= 0 || start != address) {
            continue;
        }
        path = line.substr(static_cast<std::size_t>(pathStart));
        // The first mapping that starts at the address decides; an unnamed one or a bracketed
        // kernel name is refused.
        return !path.empty() && path.front() == '/';
    }
    return false;
}

// The full path of the module loaded at `module`; null means the program.
bool ModuleFilePath(HMODULE module, std::string& path) {
    if (module == nullptr) {
        return ProgramPath(path);
    }
    Dl_info info{};
    link_map* map = nullptr;
    // The loader accepts any address inside a module, so comparing with the base rejects pointers
    // that are not handles.
    if (::dladdr1(module, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
        info.dli_fbase != module || map == nullptr) {
        return false;
    }
    // The loader's name for the program may be just what it was started with, so the path comes
    // from the kernel instead.
    if (map->l_prev == nullptr) { // the head of the loader's list is the program
        return ProgramPath(path);
    }
    if (info.dli_fname != nullptr && info.dli_fname[0] == '/') {
        path = info.dli_fname;
        return true;
    }
    return MappedPath(module, path);
}

// With size 5, "/a/b" fits exactly and gives 4, while "/a/bcd" is cut to "/a/b" and gives 5. A
// result equal to `size` therefore always means truncation.
template <typename Char>
DWORD DeliverPath(std::basic_string_view<Char> path, Char* buffer, DWORD size) {
    // Must come first: size - 1 would wrap below, and the buffer may be null here.
    if (size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() + 1 > size) {
        std::copy_n(path.data(), size - 1, buffer);
        buffer[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::copy(path.begin(), path.end(), buffer);
    buffer[path.size()] = 0;
    return static_cast<DWORD>(path.size());
}

template <typename Char, typename Convert>
DWORD GetModuleFileNameAs(HMODULE module, Char* fileName, DWORD size, Convert convert) {
    // A null buffer with size 0 is let through and ends as an insufficient buffer in DeliverPath.
    if (fileName == nullptr && size != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    try {
        std::string path;
        if (!ModuleFilePath(module, path)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        // Holds the converted characters while DeliverPath reads them through a view.
        const std::basic_string<Char> converted = convert(path);
        return DeliverPath(std::basic_string_view<Char>(converted), fileName, size);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

} // namespace

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module) {
    if (module == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *module = nullptr;
    // Any bit outside this mask, PIN included, is refused instead of being ignored.
    constexpr DWORD kAccepted =
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if ((flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) == 0 || (flags & ~kAccepted) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Dl_info info{};
    // `name` is used purely as an address and its characters are never read. A function or
    // variable of the calling module will do.
    if (name == nullptr || ::dladdr(name, &info) == 0 || info.dli_fbase == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    *module = info.dli_fbase;
    return TRUE;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    return GetModuleFileNameAs(module, fileName, size,
                               [](const std::string& path) { return path; });
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    return GetModuleFileNameAs(module, fileName, size, [](const std::string& path) {
        std::u16string wide;
        Utf8ToWide(path, wide, UtfErrors::Replace);
        return wide;
    });
}

// Works in three steps: check the arguments, find all parts as views into `path`, and copy only
// once every part is known to fit. No output is written before the last check, so a failure never
// leaves a partial result.
errno_t _splitpath_s(const char* path, char* drive, std::size_t driveSize, char* dir,
                     std::size_t dirSize, char* fileName, std::size_t fileNameSize, char* ext,
                     std::size_t extSize) {
    struct Component {
        char* buffer;
        std::size_t size;
        std::string_view text;
    };
    Component components[] = {{drive, driveSize, {}},
                              {dir, dirSize, {}},
                              {fileName, fileNameSize, {}},
                              {ext, extSize, {}}};
    // Skips null and zero-size buffers, because it also runs when buffer and size disagree.
    const auto clearAll = [&components] {
        for (const Component& component : components) {
            if (component.buffer != nullptr && component.size > 0) {
                component.buffer[0] = 0;
            }
        }
    };
    const bool consistent =
        std::all_of(std::begin(components), std::end(components), [](const Component& component) {
            return (component.buffer == nullptr) == (component.size == 0);
        });
    if (path == nullptr || !consistent) {
        clearAll();
        return EINVAL;
    }
    const std::string_view text(path);
    // "/opt/app/lib.so.1" gives directory "/opt/app/", name "lib.so" and extension ".1". Without a
    // slash the directory is empty.
    const std::size_t slash = text.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view name = text.substr(nameStart);
    // Searching only the last component keeps a dot in a directory from counting: "/a.b/c" has no
    // extension. For ".profile" the name is empty and the whole is the extension.
    const std::size_t dot = name.rfind('.');
    components[1].text = text.substr(0, nameStart);
    components[2].text = name.substr(0, dot);
    components[3].text = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    for (const Component& component : components) {
        // The added one is for the terminator, so even an empty part needs a buffer of size 1.
        if (component.buffer != nullptr && component.text.size() + 1 > component.size) {
            clearAll();
            return ERANGE;
        }
    }
    for (const Component& component : components) {
        if (component.buffer == nullptr) {
            continue;
        }
        std::copy(component.text.begin(), component.text.end(), component.buffer);
        component.buffer[component.text.size()] = 0;
    }
    return 0;
}
