// Small conveniences over the registry calls for the tests.
#include "registry_helpers.h"

// Opens the key or creates it along with missing parents, with full access. Whatever handle the
// ScopedKey held is closed first, even if the call then fails. A null disposition means the caller
// does not need to know which of the two happened.
LSTATUS CreateKey(HKEY parent, const std::u16string& path, ScopedKey& key, DWORD* disposition) {
    return RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, key.Receive(), disposition);
}

LSTATUS SetString(HKEY key, const char16_t* name, const std::u16string& value) {
    // The size includes the terminator that c_str provides: "Both" is stored as 5 units, or 10
    // bytes.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
}

LSTATUS SetStringAt(const std::u16string& path, const char16_t* name, const std::u16string& value) {
    ScopedKey key;
    const LSTATUS status = CreateKey(HKEY_CLASSES_ROOT, path, key);
    // A failure to create the key is passed on, and the value is then not attempted.
    return status != ERROR_SUCCESS ? status : SetString(key.Get(), name, value);
}

std::optional<std::u16string> GetString(HKEY key, const char16_t* name) {
    DWORD type = 0;
    DWORD size = 0;
    // The first query fetches only type and size, so the buffer below can be made to fit.
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return std::nullopt;
    }
    std::u16string text(size / sizeof(WCHAR), u'\0');
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(text.data()),
                         &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    text.resize(size / sizeof(WCHAR));
    // Removes one terminator if there is one; data stored without it keeps its last character.
    if (!text.empty() && text.back() == u'\0') {
        text.pop_back();
    }
    return text;
}

std::optional<std::u16string> GetStringAt(const std::u16string& path, const char16_t* name) {
    ScopedKey key;
    // A missing key and a missing value look the same to the caller: both give nothing.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Receive()) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    return GetString(key.Get(), name);
}

bool KeyExists(const std::u16string& path) {
    ScopedKey key;
    // Every failure to open counts as absent, not only a missing key.
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Receive()) ==
           ERROR_SUCCESS;
}

std::vector<std::u16string> SubKeyNames(HKEY key) {
    std::vector<std::u16string> names;
    for (DWORD index = 0;; ++index) {
        WCHAR name[256];
        // Reset for each key, because the call replaces it with the length of the name it found.
        // 256 leaves room for the longest key name, 255 characters, and its terminator.
        DWORD length = 256;
        // Any status other than success ends the list, so an error returns the names found so far.
        if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            return names;
        }
        names.emplace_back(name, length);
    }
}

std::vector<std::u16string> ValueNames(HKEY key) {
    std::vector<std::u16string> names;
    for (DWORD index = 0;; ++index) {
        WCHAR name[256];
        DWORD length = 256;
        // Works like the list of sub keys; the default value appears as an empty name.
        if (RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            return names;
        }
        names.emplace_back(name, length);
    }
}
