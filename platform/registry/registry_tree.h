// The registry's content in memory: five root keys, each a tree of keys holding values.
//
// Names follow the system's rules as far as this store needs them: key and value names
// compare case-insensitively and keep the case they were created with; the default value
// has the empty name. Case folding covers the ASCII letters only (other characters compare
// exactly), which is all the names written here use. Sub-keys and values are kept in name
// order, so enumeration and the stored file are stable.
#pragma once

#include "platform/sdk/wintypes.h"

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum class RegistryRoot { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };
inline constexpr std::size_t kRegistryRootCount = 5;

// The system's limits: a key name component of at most 255 characters, at most 512 levels.
inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxKeyDepth = 512;
inline constexpr std::size_t kMaxValueNameLength = 16383;

// The name of a root as the .reg format writes it ("HKEY_CLASSES_ROOT").
std::u16string_view RegistryRootName(RegistryRoot root);

// Case-insensitive ordering of names (ASCII letters folded).
struct RegistryNameLess {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const;
};
bool RegistryNamesEqual(std::u16string_view a, std::u16string_view b);

// Whether a name can be stored: well-formed UTF-16 without a line break. Key names must
// also be non-empty, hold no backslash and fit kMaxKeyNameLength.
bool IsStorableValueName(std::u16string_view name);
bool IsStorableKeyName(std::u16string_view name);

struct RegistryValue {
    std::u16string name; // as created
    DWORD type = 0;
    std::vector<BYTE> data;
};

class RegistryKey {
public:
    using SubKeyMap = std::map<std::u16string, std::unique_ptr<RegistryKey>, RegistryNameLess>;
    using ValueMap = std::map<std::u16string, RegistryValue, RegistryNameLess>;

    explicit RegistryKey(std::u16string name) : name(std::move(name)) {}
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    const std::u16string& Name() const { return name; }
    const SubKeyMap& SubKeys() const { return subKeys; }
    const ValueMap& Values() const { return values; }

    RegistryKey* FindSubKey(std::u16string_view subName);
    const RegistryKey* FindSubKey(std::u16string_view subName) const;
    // The sub-key of that name, made if missing; `created` says which.
    RegistryKey& AddSubKey(std::u16string_view subName, bool& created);
    // False when there is no such sub-key.
    bool RemoveSubKey(std::u16string_view subName);
    void ClearSubKeys() { subKeys.clear(); }

    const RegistryValue* FindValue(std::u16string_view valueName) const;
    // Keeps the case of an existing value's name. False when nothing changed.
    bool SetValue(std::u16string_view valueName, DWORD type, std::vector<BYTE> data);
    bool RemoveValue(std::u16string_view valueName);
    void ClearValues() { values.clear(); }

private:
    std::u16string name;
    SubKeyMap subKeys;
    ValueMap values;
};

// Deep comparison of names (exact case), values and sub-keys.
bool SameContent(const RegistryKey& a, const RegistryKey& b);

using RegistryPath = std::vector<std::u16string>;

class RegistryTree {
public:
    RegistryTree();

    RegistryKey& Root(RegistryRoot root) { return *roots[static_cast<std::size_t>(root)]; }
    const RegistryKey& Root(RegistryRoot root) const {
        return *roots[static_cast<std::size_t>(root)];
    }
    // The key at `path` below the root, or null.
    RegistryKey* Find(RegistryRoot root, const RegistryPath& path);
    const RegistryKey* Find(RegistryRoot root, const RegistryPath& path) const;

private:
    std::array<std::unique_ptr<RegistryKey>, kRegistryRootCount> roots;
};

bool SameContent(const RegistryTree& a, const RegistryTree& b);

// The bytes of a REG_SZ value: UTF-16 LE with its terminator.
std::vector<BYTE> StringValueData(std::u16string_view text);
// A value's text when it is a REG_SZ, up to its first null; false for another type or an
// odd number of bytes.
[[nodiscard]] bool StringFromValue(const RegistryValue& value, std::u16string& text);
