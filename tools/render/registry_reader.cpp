/*
 * Wraps an open registry key that is closed when its owner goes away. Open is the way to get one,
 * and an object still holding its handle is needed for String and SubKeyNames. Text passes between
 * UTF-8 on the caller's side and the wide strings of the registry calls, and sizes and counts are
 * bounded.
 */
#include "tools/render/registry_reader.h"

#include "tools/cli/wide_text.h"

#include <utility>

namespace {

// What a host reads here is short: GUIDs, check bytes, paths.
constexpr DWORD kMaxValueBytes = 65536;
constexpr DWORD kMaxSubKeys = 100000;
constexpr DWORD kMaxNameUnits = 256; // the system's limit on key names, plus the terminator

} // namespace

std::optional<HostRegistryKey> HostRegistryKey::Open(std::string_view path, LSTATUS* status) {
    HKEY key = nullptr;
    const LSTATUS result =
        RegOpenKeyExW(HKEY_CLASSES_ROOT, ToWide(path).c_str(), 0, KEY_READ, &key);
    // Filled in on success as well, so a caller need not preset it.
    if (status) {
        *status = result;
    }
    if (result != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return HostRegistryKey(key);
}

HostRegistryKey::~HostRegistryKey() {
    if (key) {
        RegCloseKey(key);
    }
}

// Emptying the source leaves one owner. Open relies on this: its temporary is destroyed after the
// move into the optional and would otherwise close the key just returned.
HostRegistryKey::HostRegistryKey(HostRegistryKey&& other) noexcept
    : key(std::exchange(other.key, nullptr)) {}

std::optional<std::string> HostRegistryKey::String(std::string_view name) const {
    const WideString wideName = ToWide(name);
    DWORD type = 0;
    DWORD size = 0;
    // The first query has no buffer and asks only for type and size in bytes, so that the limit is
    // checked before memory is set aside.
    if (RegQueryValueExW(key, wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ || size > kMaxValueBytes) {
        return std::nullopt;
    }
    // Eight bytes are four units, and the buffer gets five. The second query is told the size
    // without the extra unit, which therefore stays zero. Should the value have grown in between,
    // that query fails and nothing is returned.
    std::vector<WCHAR> text(size / sizeof(WCHAR) + 1, 0);
    if (RegQueryValueExW(key, wideName.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return std::nullopt;
    }
    // The stored bytes may or may not end with the terminator; the buffer always has one.
    return ToUtf8(text.data());
}

std::vector<std::string> HostRegistryKey::SubKeyNames() const {
    std::vector<std::string> names;
    for (DWORD index = 0; index < kMaxSubKeys; ++index) {
        WCHAR name[kMaxNameUnits];
        // Set again on each turn, because the call replaces the capacity with the length of the
        // name, without its terminator.
        DWORD length = kMaxNameUnits;
        const LSTATUS status =
            RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        // An entry that fails is left out and the next index is tried; the limit on the index ends
        // the loop even if each call fails.
        if (status == ERROR_SUCCESS) {
            names.push_back(ToUtf8(std::basic_string_view<WCHAR>(name, length)));
        }
    }
    return names;
}
