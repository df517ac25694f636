/*
 * Implements the Win32 registry functions over a stored tree. An open handle stands for a root, a
 * path and the granted access, not for a node, so each call resolves the handle, then finds the
 * key again inside a ReadRegistry or UpdateRegistry callback and answers ERROR_KEY_DELETED if it
 * has gone. Update callbacks report through `changed` whether they altered the tree. Arguments are
 * checked before the registry is entered, and exceptions from failed allocations become status
 * codes at the outer edge.
 */
#include "platform/registry/registry.h"

#include "platform/registry/registry_handles.h"
#include "platform/registry/registry_store.h"
#include "platform/sdk/hresult.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string_view>

namespace {

// These bits choose between the 32-bit and 64-bit registry views and grant no rights, so they are
// removed before the access is stored with a handle.
constexpr REGSAM kIgnoredAccessBits = KEY_WOW64_32KEY | KEY_WOW64_64KEY;
// What a handle must carry for RegDeleteTreeW to empty its own key; KEY_SET_VALUE is asked for in
// addition when there are values to remove.
constexpr REGSAM kDeleteTreeAccess = DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;

// Strings and vectors throw length_error when asked for more than they can ever hold, which a
// caller's size argument could cause, so it is reported as lack of memory too.
template <typename Body>
LSTATUS Guarded(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (const std::length_error&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

REGSAM GrantedAccess(REGSAM requested) {
    // MAXIMUM_ALLOWED is answered with full access. Other requests are granted as asked, less the
    // view bits: 0x20119 (KEY_READ with KEY_WOW64_64KEY) becomes 0x20019.
    if ((requested & MAXIMUM_ALLOWED) != 0) {
        return KEY_ALL_ACCESS;
    }
    return requested & ~kIgnoredAccessBits;
}

bool Allows(const OpenKey& key, REGSAM needed) {
    // Every needed bit has to be present; sharing some of them is not enough.
    return (key.access & needed) == needed;
}

// Appends the components of a sub-key path ("a\b\c") to `path`. Null and empty add nothing.
LSTATUS AppendSubKey(LPCWSTR subKey, RegistryPath& path) {
    if (subKey == nullptr || subKey[0] == 0) {
        return ERROR_SUCCESS;
    }
    std::u16string_view text(subKey);
    if (text.front() == u'\\') {
        return ERROR_BAD_PATHNAME;
    }
    // One trailing separator is forgiven, so "a\b\" means "a\b". A second one leaves an empty
    // component, which the loop rejects, as it does "a\\b".
    if (text.back() == u'\\') {
        text.remove_suffix(1);
    }
    while (true) { // each pass consumes one component and its separator
        // For "a\b" the first pass finds the separator at 1, appends "a" and leaves "b"; the
        // second finds none, appends "b" and returns.
        const std::size_t end = text.find(u'\\');
        const std::u16string_view component = text.substr(0, end);
        if (component.empty()) {
            return ERROR_BAD_PATHNAME;
        }
        // `path` already holds the components of the base key, so the limit applies to the full
        // depth and not to the sub-key alone. On failure the components added so far stay in
        // `path`, and callers must discard it.
        if (!IsStorableKeyName(component) || path.size() == kMaxKeyDepth) {
            return ERROR_INVALID_PARAMETER;
        }
        path.emplace_back(component);
        if (end == std::u16string_view::npos) {
            return ERROR_SUCCESS;
        }
        text.remove_prefix(end + 1);
    }
}

// A null and an empty name both mean the key's default value.
std::u16string_view ValueNameOf(LPCWSTR valueName) {
    return valueName == nullptr ? std::u16string_view() : std::u16string_view(valueName);
}

// The parent of `path`'s last component, which the caller must not pass empty.
RegistryKey* ParentOf(RegistryTree& tree, RegistryRoot root, const RegistryPath& path) {
    // For a path of one component the parent path is empty, which stands for the root key itself.
    const RegistryPath parentPath(path.begin(), std::prev(path.end()));
    return tree.Find(root, parentPath);
}

// The key a deletion names: `subKey` below the handle's key. A root cannot be deleted.
LSTATUS DeletionTarget(HKEY key, LPCWSTR subKey, OpenKey& base, RegistryPath& path) {
    if (!ResolveKeyHandle(key, base)) {
        return ERROR_INVALID_HANDLE;
    }
    // Starts from the handle's own path, so an empty `subKey` names the handle's key. The handle's
    // access rights are not consulted here.
    path = base.path;
    const LSTATUS status = AppendSubKey(subKey, path);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // The path is empty only for a predefined handle with an empty `subKey`, which would mean
    // deleting a root.
    return path.empty() ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

// Copies `size` bytes under the RegQueryValueEx rules for `data` and `dataSize`.
LSTATUS DeliverData(const std::vector<BYTE>& bytes, LPBYTE data, LPDWORD dataSize) {
    if (dataSize == nullptr) {
        return ERROR_SUCCESS;
    }
    const auto size = static_cast<DWORD>(bytes.size());
    // The caller's capacity has to be saved before the same variable receives the real size. With
    // 10 bytes stored and room for 4, the caller gets ERROR_MORE_DATA, a size of 10 and an
    // untouched buffer, and can retry with enough room.
    const DWORD room = *dataSize;
    *dataSize = size;
    if (data == nullptr) {
        return ERROR_SUCCESS;
    }
    if (room < size) {
        return ERROR_MORE_DATA;
    }
    std::copy(bytes.begin(), bytes.end(), data);
    return ERROR_SUCCESS;
}

// Copies a name and its terminator into a buffer of *length characters; on success
// *length becomes the name's length.
LSTATUS DeliverName(const std::u16string& name, LPWSTR buffer, LPDWORD length) {
    // The terminator needs a place too: "abc" requires a length of 4 and reports 3. When the
    // buffer is too short *length stays unchanged, unlike the size in DeliverData, so the caller
    // has to guess a larger one.
    if (name.size() + 1 > *length) {
        return ERROR_MORE_DATA;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    *length = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Runs `read` on the key a handle stands for, once the handle and its access are checked.
template <typename Read>
LSTATUS ReadKey(HKEY handle, REGSAM needed, Read read) {
    OpenKey key;
    if (!ResolveKeyHandle(handle, key)) {
        return ERROR_INVALID_HANDLE;
    }
    if (!Allows(key, needed)) {
        return ERROR_ACCESS_DENIED;
    }
    return ReadRegistry([&](const RegistryTree& tree) -> LONG {
        const RegistryKey* found = tree.Find(key.root, key.path);
        // The handle may outlive its key, since another call can delete it at any time, so its
        // existence is tested on each use.
        return found == nullptr ? ERROR_KEY_DELETED : read(*found);
    });
}

// The counterpart of ReadKey for modifications. `change` must set its second argument truthfully,
// because that is how the update learns whether the tree was altered.
template <typename Change>
LSTATUS ChangeKey(HKEY handle, REGSAM needed, Change change) {
    OpenKey key;
    if (!ResolveKeyHandle(handle, key)) {
        return ERROR_INVALID_HANDLE;
    }
    if (!Allows(key, needed)) {
        return ERROR_ACCESS_DENIED;
    }
    return UpdateRegistry([&](RegistryTree& tree, bool& changed) -> LONG {
        RegistryKey* found = tree.Find(key.root, key.path);
        return found == nullptr ? ERROR_KEY_DELETED : change(*found, changed);
    });
}

// The index-th entry of a name-ordered map.
template <typename Map>
typename Map::const_iterator EntryAt(const Map& map, DWORD index) {
    // The index is tested first because advancing past the end of a map is undefined. Entries are
    // counted in name order, so adding or removing one between two calls shifts the indexes after
    // it.
    return index < map.size() ? std::next(map.begin(), index) : map.end();
}

} // namespace

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR, DWORD options,
                        REGSAM access, LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    // A null `subKey` is an error, but an empty one is accepted and opens the key itself. Volatile
    // keys and other options are refused.
    if (reserved != 0 || subKey == nullptr || options != REG_OPTION_NON_VOLATILE) {
        return ERROR_INVALID_PARAMETER;
    }
    return Guarded([&]() -> LSTATUS {
        OpenKey parent;
        if (!ResolveKeyHandle(key, parent)) {
            return ERROR_INVALID_HANDLE;
        }
        OpenKey target{parent.root, parent.path, GrantedAccess(access)};
        LSTATUS status = AppendSubKey(subKey, target.path);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        bool created = false;
        // Finding and creating happen in one update, so no other change can add or remove a
        // component midway.
        status = UpdateRegistry([&](RegistryTree& tree, bool& changed) -> LONG {
            RegistryKey* current = tree.Find(parent.root, parent.path);
            if (current == nullptr) {
                return ERROR_KEY_DELETED;
            }
            // Starts behind the parent's components: with a parent path of 2 and "a\b" as sub-key,
            // `i` takes the values 2 and 3.
            for (std::size_t i = parent.path.size(); i < target.path.size(); ++i) {
                if (RegistryKey* next = current->FindSubKey(target.path[i])) {
                    current = next;
                    continue;
                }
                // The right to create is needed only when something is missing, so opening an
                // existing key works without it. It is the same answer for every component, so a
                // refusal comes at the first missing one, before the tree has been altered.
                if (!Allows(parent, KEY_CREATE_SUB_KEY)) {
                    return ERROR_ACCESS_DENIED;
                }
                bool made = false;
                current = &current->AddSubKey(target.path[i], made);
                created = true;
            }
            changed = created;
            return ERROR_SUCCESS;
        });
        if (status != ERROR_SUCCESS) {
            return status;
        }
        *result = AddKeyHandle(std::move(target));
        // `created` is true when any component was new, and then the last one was new as well,
        // since nothing exists below a key just added.
        if (disposition != nullptr) {
            *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        }
        return ERROR_SUCCESS;
    });
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result) {
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    return Guarded([&]() -> LSTATUS {
        OpenKey parent;
        if (!ResolveKeyHandle(key, parent)) {
            return ERROR_INVALID_HANDLE;
        }
        OpenKey target{parent.root, parent.path, GrantedAccess(access)};
        // A null or empty `subKey` adds nothing, so the call gives a second handle to the same key
        // with its own access.
        LSTATUS status = AppendSubKey(subKey, target.path);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        status = ReadRegistry([&](const RegistryTree& tree) -> LONG {
            // Tested separately so that a deleted base key gives ERROR_KEY_DELETED, while a
            // missing sub-key below a live one gives ERROR_FILE_NOT_FOUND.
            if (tree.Find(parent.root, parent.path) == nullptr) {
                return ERROR_KEY_DELETED;
            }
            return tree.Find(target.root, target.path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        });
        if (status == ERROR_SUCCESS) {
            *result = AddKeyHandle(std::move(target));
        }
        return status;
    });
}

LSTATUS RegCloseKey(HKEY key) {
    // Predefined keys are constants and not entries made by AddKeyHandle, so closing one succeeds
    // without effect.
    if (IsPredefinedKey(key)) {
        return ERROR_SUCCESS;
    }
    return RemoveKeyHandle(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data,
                       DWORD size) {
    const std::u16string_view name = ValueNameOf(valueName);
    // Null data is valid only with a size of zero, which stores an empty value.
    if (!IsStorableValueName(name) || (data == nullptr && size != 0)) {
        return ERROR_INVALID_PARAMETER;
    }
    return Guarded([&]() -> LSTATUS {
        // Copied before the update begins, so the caller's buffer is not read within it and the
        // bytes can be moved into the tree.
        std::vector<BYTE> bytes(data, data + size);
        return ChangeKey(key, KEY_SET_VALUE, [&](RegistryKey& found, bool& changed) -> LONG {
            changed = found.SetValue(name, type, std::move(bytes));
            return ERROR_SUCCESS;
        });
    });
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD size) {
    // Data without a size is refused because the buffer's capacity would be unknown. With both
    // null the call only tests that the value exists and may report its type.
    if (reserved != nullptr || (data != nullptr && size == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    return Guarded([&]() -> LSTATUS {
        return ReadKey(key, KEY_QUERY_VALUE, [&](const RegistryKey& found) -> LONG {
            const RegistryValue* value = found.FindValue(ValueNameOf(valueName));
            if (value == nullptr) {
                return ERROR_FILE_NOT_FOUND;
            }
            // Set before the data is delivered, so the caller learns the type even when the answer
            // is ERROR_MORE_DATA.
            if (type != nullptr) {
                *type = value->type;
            }
            return DeliverData(value->data, data, size);
        });
    });
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    return Guarded([&]() -> LSTATUS {
        return ChangeKey(key, KEY_SET_VALUE, [&](RegistryKey& found, bool& changed) -> LONG {
            changed = found.RemoveValue(ValueNameOf(valueName));
            return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        });
    });
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
    if (subKey == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    return Guarded([&]() -> LSTATUS {
        OpenKey base;
        RegistryPath path;
        const LSTATUS status = DeletionTarget(key, subKey, base, path);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        return UpdateRegistry([&](RegistryTree& tree, bool& changed) -> LONG {
            if (tree.Find(base.root, base.path) == nullptr) {
                return ERROR_KEY_DELETED;
            }
            // Null when a component between the base key and the target is missing, which is
            // reported the same way as a missing target.
            RegistryKey* parent = ParentOf(tree, base.root, path);
            const RegistryKey* victim = parent ? parent->FindSubKey(path.back()) : nullptr;
            if (victim == nullptr) {
                return ERROR_FILE_NOT_FOUND;
            }
            // A key with sub-keys is refused here; RegDeleteTreeW is the call that removes them
            // along with it.
            if (!victim->SubKeys().empty()) {
                return ERROR_ACCESS_DENIED;
            }
            changed = parent->RemoveSubKey(path.back());
            return ERROR_SUCCESS;
        });
    });
}

LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
    return Guarded([&]() -> LSTATUS {
        OpenKey base;
        // Null and empty differ here: null empties the handle's key but keeps it, while an empty
        // string goes the way below and removes the key itself.
        if (subKey == nullptr) {
            if (!ResolveKeyHandle(key, base)) {
                return ERROR_INVALID_HANDLE;
            }
            const bool maySetValues = Allows(base, KEY_SET_VALUE);
            return ChangeKey(key, kDeleteTreeAccess,
                             [&](RegistryKey& found, bool& changed) -> LONG {
                                 // The right to set values matters only when there are some. The
                                 // test comes before anything is cleared, so a refusal leaves the
                                 // key whole.
                                 if (!found.Values().empty() && !maySetValues) {
                                     return ERROR_ACCESS_DENIED;
                                 }
                                 // Has to be worked out before the clearing, after which both
                                 // collections would be empty and the change would go unreported.
                                 changed = !found.Values().empty() || !found.SubKeys().empty();
                                 found.ClearValues();
                                 found.ClearSubKeys();
                                 return ERROR_SUCCESS;
                             });
        }
        RegistryPath path;
        const LSTATUS status = DeletionTarget(key, subKey, base, path);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        return UpdateRegistry([&](RegistryTree& tree, bool& changed) -> LONG {
            if (tree.Find(base.root, base.path) == nullptr) {
                return ERROR_KEY_DELETED;
            }
            RegistryKey* parent = ParentOf(tree, base.root, path);
            // There is no test for sub-keys, in contrast to RegDeleteKeyW: removing the key from
            // its parent takes everything below it too.
            changed = parent != nullptr && parent->RemoveSubKey(path.back());
            return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        });
    });
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                      LPWSTR className, LPDWORD classLength, PFILETIME lastWriteTime) {
    if (name == nullptr || nameLength == nullptr || reserved != nullptr ||
        (className != nullptr && classLength == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    return Guarded([&]() -> LSTATUS {
        std::u16string found;
        const LSTATUS status =
            ReadKey(key, KEY_ENUMERATE_SUB_KEYS, [&](const RegistryKey& parent) -> LONG {
                const auto entry = EntryAt(parent.SubKeys(), index);
                if (entry == parent.SubKeys().end()) {
                    return ERROR_NO_MORE_ITEMS;
                }
                // The name is copied out because references into the tree must not be used after
                // the callback ends.
                found = entry->second->Name();
                return ERROR_SUCCESS;
            });
        if (status != ERROR_SUCCESS) {
            return status;
        }
        // Even an empty class name needs room for its terminator. Testing this before the name is
        // delivered keeps a failing call from writing any output.
        if (className != nullptr && *classLength == 0) {
            return ERROR_MORE_DATA;
        }
        const LSTATUS delivered = DeliverName(found, name, nameLength);
        if (delivered != ERROR_SUCCESS) {
            return delivered;
        }
        // Key classes and write times are not kept, so an empty class and a zero time are
        // reported.
        if (className != nullptr) {
            className[0] = 0;
        }
        if (classLength != nullptr) {
            *classLength = 0;
        }
        if (lastWriteTime != nullptr) {
            *lastWriteTime = FILETIME{0, 0};
        }
        return ERROR_SUCCESS;
    });
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength,
                      LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    if (valueName == nullptr || valueNameLength == nullptr || reserved != nullptr ||
        (data != nullptr && dataSize == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    return Guarded([&]() -> LSTATUS {
        RegistryValue found;
        const LSTATUS status =
            ReadKey(key, KEY_QUERY_VALUE, [&](const RegistryKey& parent) -> LONG {
                const auto entry = EntryAt(parent.Values(), index);
                if (entry == parent.Values().end()) {
                    return ERROR_NO_MORE_ITEMS;
                }
                found = entry->second;
                return ERROR_SUCCESS;
            });
        if (status != ERROR_SUCCESS) {
            return status;
        }
        // The name's room is tested before anything is written, so a short name buffer leaves all
        // outputs untouched and the DeliverName call at the end cannot fail.
        if (found.name.size() + 1 > *valueNameLength) {
            return ERROR_MORE_DATA;
        }
        if (type != nullptr) {
            *type = found.type;
        }
        // When the data does not fit, its type and full size have already been reported but the
        // name has not, so the caller can enlarge the buffer and ask for the same index again.
        const LSTATUS delivered = DeliverData(found.data, data, dataSize);
        if (delivered != ERROR_SUCCESS) {
            return delivered;
        }
        return DeliverName(found.name, valueName, valueNameLength);
    });
}
