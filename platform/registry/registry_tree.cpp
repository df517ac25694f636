/*
 * Holds registry keys and values in memory and converts string data between text and stored bytes.
 * A tree owns its roots and each key owns its sub-keys, in maps whose order ignores ASCII case. A
 * search starts at a root and goes down one path component at a time. Pointers to keys and values
 * survive additions but die with the removal of what they point to. Adding checks neither names
 * nor depth, which is left to the caller.
 */
#include "platform/registry/registry_tree.h"

#include "platform/registry/registry.h"
#include "platform/win32/utf_convert.h"

#include <algorithm>

namespace {

// Folding up rather than down decides where the characters between 'Z' and 'a' sort: '_' comes
// after the letters, so "ab" precedes "a_".
char16_t Fold(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// The text format puts a name on one line, so a break inside it would split the name on reading.
bool HasLineBreak(std::u16string_view name) {
    return name.find_first_of(u"\r\n") != std::u16string_view::npos;
}

} // namespace

std::u16string_view RegistryRootName(RegistryRoot root) {
    switch (root) {
    case RegistryRoot::ClassesRoot:
        return u"HKEY_CLASSES_ROOT";
    case RegistryRoot::CurrentUser:
        return u"HKEY_CURRENT_USER";
    case RegistryRoot::LocalMachine:
        return u"HKEY_LOCAL_MACHINE";
    case RegistryRoot::Users:
        return u"HKEY_USERS";
    case RegistryRoot::CurrentConfig:
        return u"HKEY_CURRENT_CONFIG";
    }
    return u"";
}

bool RegistryNameLess::operator()(std::u16string_view a, std::u16string_view b) const {
    // The maps treat two names as one when neither is less, which must agree with
    // RegistryNamesEqual: "CLSID" and "clsid" share an entry.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char16_t x, char16_t y) { return Fold(x) < Fold(y); });
}

bool RegistryNamesEqual(std::u16string_view a, std::u16string_view b) {
    // Sizes come first because std::equal gets no end for `b` and would read past a shorter one.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return Fold(x) == Fold(y); });
}

bool IsStorableValueName(std::u16string_view name) {
    // Unlike a key name, it may be empty, for the default value, and may hold backslashes, which
    // are escaped in the file.
    return name.size() <= kMaxValueNameLength && !HasLineBreak(name) && IsWellFormedUtf16(name);
}

bool IsStorableKeyName(std::u16string_view name) {
    // A backslash separates the components of a path, so a name holding one would be read back as
    // two keys.
    return !name.empty() && name.size() <= kMaxKeyNameLength &&
           name.find(u'\\') == std::u16string_view::npos && !HasLineBreak(name) &&
           IsWellFormedUtf16(name);
}

RegistryKey* RegistryKey::FindSubKey(std::u16string_view subName) {
    const auto found = subKeys.find(subName);
    return found == subKeys.end() ? nullptr : found->second.get();
}

const RegistryKey* RegistryKey::FindSubKey(std::u16string_view subName) const {
    const auto found = subKeys.find(subName);
    return found == subKeys.end() ? nullptr : found->second.get();
}

RegistryKey& RegistryKey::AddSubKey(std::u16string_view subName, bool& created) {
    const auto found = subKeys.find(subName);
    created = found == subKeys.end();
    // An existing key keeps its spelling; the case of `subName` is ignored.
    if (!created) {
        return *found->second;
    }
    std::u16string keyName(subName);
    // The key copies the name before the map entry takes it by move, so both hold the same
    // spelling.
    auto key = std::make_unique<RegistryKey>(keyName);
    return *subKeys.emplace(std::move(keyName), std::move(key)).first->second;
}

bool RegistryKey::RemoveSubKey(std::u16string_view subName) {
    const auto found = subKeys.find(subName);
    if (found == subKeys.end()) {
        return false;
    }
    // Destroys the whole branch below this key as well, so pointers into it must not be used
    // afterwards.
    subKeys.erase(found);
    return true;
}

const RegistryValue* RegistryKey::FindValue(std::u16string_view valueName) const {
    const auto found = values.find(valueName);
    return found == values.end() ? nullptr : &found->second;
}

bool RegistryKey::SetValue(std::u16string_view valueName, DWORD type, std::vector<BYTE> data) {
    const auto found = values.find(valueName);
    if (found != values.end()) {
        RegistryValue& value = found->second;
        // The same type and bytes count as no change, which tells the caller that there is nothing
        // new to store.
        if (value.type == type && value.data == data) {
            return false;
        }
        value.type = type;
        value.data = std::move(data);
        return true;
    }
    std::u16string name(valueName);
    values.emplace(name, RegistryValue{name, type, std::move(data)});
    return true;
}

bool RegistryKey::RemoveValue(std::u16string_view valueName) {
    const auto found = values.find(valueName);
    if (found == values.end()) {
        return false;
    }
    values.erase(found);
    return true;
}

bool SameContent(const RegistryKey& a, const RegistryKey& b) {
    // Equal counts are needed by the pairwise walks below, which have no end to check for `b`.
    if (a.Name() != b.Name() || a.Values().size() != b.Values().size() ||
        a.SubKeys().size() != b.SubKeys().size()) {
        return false;
    }
    // Both maps use the same order, so equal contents line up pair by pair. The stored names are
    // compared exactly, since the map order ignores their case.
    const bool sameValues = std::equal(
        a.Values().begin(), a.Values().end(), b.Values().begin(), [](const auto& x, const auto& y) {
            return x.second.name == y.second.name && x.second.type == y.second.type &&
                   x.second.data == y.second.data;
        });
    // Depth is bounded by kMaxKeyDepth, which every way into a tree enforces.
    return sameValues && std::equal(a.SubKeys().begin(), a.SubKeys().end(), b.SubKeys().begin(),
                                    [](const auto& x, const auto& y) {
                                        return SameContent(*x.second, *y.second);
                                    });
}

RegistryTree::RegistryTree() {
    for (std::size_t i = 0; i < kRegistryRootCount; ++i) {
        // Root() dereferences the slot numbered by the enumerator without a check, so each one is
        // filled here.
        roots[i] = std::make_unique<RegistryKey>(
            std::u16string(RegistryRootName(static_cast<RegistryRoot>(i))));
    }
}

RegistryKey* RegistryTree::Find(RegistryRoot root, const RegistryPath& path) {
    // An empty path gives the root itself.
    RegistryKey* key = &Root(root);
    for (const std::u16string& component : path) {
        key = key->FindSubKey(component);
        if (key == nullptr) {
            return nullptr;
        }
    }
    return key;
}

const RegistryKey* RegistryTree::Find(RegistryRoot root, const RegistryPath& path) const {
    // The shared search changes nothing, and the result becomes const again on return.
    return const_cast<RegistryTree*>(this)->Find(root, path);
}

bool SameContent(const RegistryTree& a, const RegistryTree& b) {
    for (std::size_t i = 0; i < kRegistryRootCount; ++i) {
        const auto root = static_cast<RegistryRoot>(i);
        if (!SameContent(a.Root(root), b.Root(root))) {
            return false;
        }
    }
    return true;
}

std::vector<BYTE> StringValueData(std::u16string_view text) {
    std::vector<BYTE> bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (const char16_t unit : text) {
        // Low byte first: "A" becomes 41 00, and with the terminator 41 00 00 00.
        bytes.push_back(static_cast<BYTE>(unit & 0xFF));
        bytes.push_back(static_cast<BYTE>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

bool StringFromValue(const RegistryValue& value, std::u16string& text) {
    // An even size also guarantees that data[i + 1] exists in the loop below.
    if (value.type != REG_SZ || value.data.size() % 2 != 0) {
        return false;
    }
    text.clear();
    for (std::size_t i = 0; i < value.data.size(); i += 2) {
        const auto unit = static_cast<char16_t>(value.data[i] | (value.data[i + 1] << 8));
        // Data without a null is taken whole, and empty data gives an empty text and true.
        if (unit == 0) {
            break;
        }
        text.push_back(unit);
    }
    return true;
}
