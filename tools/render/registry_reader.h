// Reading registry keys under HKEY_CLASSES_ROOT: string values and sub-key names.
#pragma once

#include "platform/registry/registry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HostRegistryKey {
public:
    // Nothing when the key does not exist or cannot be read; `status` says which.
    [[nodiscard]] static std::optional<HostRegistryKey> Open(std::string_view path,
                                                             LSTATUS* status = nullptr);
    ~HostRegistryKey();
    HostRegistryKey(HostRegistryKey&& other) noexcept;
    HostRegistryKey& operator=(HostRegistryKey&&) = delete;
    HostRegistryKey(const HostRegistryKey&) = delete;

    // A REG_SZ value ("" for the default value); nothing when missing or of another type.
    [[nodiscard]] std::optional<std::string> String(std::string_view name) const;
    std::vector<std::string> SubKeyNames() const;

private:
    explicit HostRegistryKey(HKEY key) : key(key) {}
    HKEY key = nullptr;
};
