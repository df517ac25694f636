/*
 * Settles the module's path from the first source that names one, without checking that a file is
 * there. A given path is made absolute against the current directory, while the default is built
 * on the program's own directory.
 */
#include "tools/host/module_location.h"

#include "platform/win32/module_path.h"
#include "tools/cli/wide_text.h"

#include <cstdlib>
#include <vector>

namespace {

std::filesystem::path Absolute(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // A path that cannot be made absolute is handed back as given.
    return error ? path : absolute.lexically_normal();
}

} // namespace

std::filesystem::path ProgramDirectory() {
    // Paths are bounded by the system; 32768 units is the longest a Windows path can be.
    constexpr DWORD kMaxPathUnits = 32768;
    for (DWORD size = MAX_PATH; size <= kMaxPathUnits; size *= 2) {
        std::vector<WCHAR> buffer(size);
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0) {
            return {};
        }
        // A length equal to the buffer size means the path was cut, so the loop retries with twice
        // the room: 260 units, then 520.
        if (length < size) {
            const std::string utf8 = ToUtf8(std::basic_string_view<WCHAR>(buffer.data(), length));
            return PathFromUtf8(utf8).parent_path();
        }
    }
    return {};
}

std::filesystem::path LocateModule(const std::optional<std::string>& option) {
    if (option) {
        return Absolute(PathFromUtf8(*option));
    }
    // A variable set to an empty string counts as unset.
    if (const char* fromEnvironment = std::getenv(kModuleEnvironmentVariable);
        fromEnvironment && *fromEnvironment) {
        return Absolute(PathFromUtf8(fromEnvironment));
    }
    const std::filesystem::path directory = ProgramDirectory();
    return directory.empty() ? std::filesystem::path() : directory / kModuleFileName;
}
