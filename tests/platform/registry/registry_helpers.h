// Small conveniences over the registry calls for the tests.
#pragma once

#include "platform/registry/registry.h"

#include <optional>
#include <string>
#include <vector>

// Closes its handle.
class ScopedKey {
public:
    ScopedKey() = default;
    ~ScopedKey() { Reset(); }
    ScopedKey(const ScopedKey&) = delete;
    ScopedKey& operator=(const ScopedKey&) = delete;

    PHKEY Receive() {
        Reset();
        return &key;
    }
    HKEY Get() const { return key; }
    void Reset() {
        if (key != nullptr) {
            RegCloseKey(key);
        }
        key = nullptr;
    }

private:
    HKEY key = nullptr;
};

LSTATUS CreateKey(HKEY parent, const std::u16string& path, ScopedKey& key,
                  DWORD* disposition = nullptr);
// Creates the key at `path` below HKEY_CLASSES_ROOT (when missing) and sets one string.
LSTATUS SetStringAt(const std::u16string& path, const char16_t* name, const std::u16string& value);
LSTATUS SetString(HKEY key, const char16_t* name, const std::u16string& value);
// The REG_SZ text without its terminator; nothing when missing or not a string.
std::optional<std::u16string> GetString(HKEY key, const char16_t* name);
std::optional<std::u16string> GetStringAt(const std::u16string& path, const char16_t* name);
bool KeyExists(const std::u16string& path);
std::vector<std::u16string> SubKeyNames(HKEY key);
std::vector<std::u16string> ValueNames(HKEY key);
