/*
 * Maps handle values to a root, a path and an access mask. Predefined roots come from a fixed
 * array and are resolved before the table is searched, so they need no entry there and cannot be
 * removed. Other handles live in one process-wide table: adding an entry yields the handle,
 * resolving copies the entry out, removing ends it. One mutex guards both the table and the
 * counter.
 */
#include "platform/registry/registry_handles.h"

#include "platform/win32/mutex.h"

#include <cstdint>
#include <unordered_map>

namespace {

struct PredefinedKey {
    HKEY handle;
    RegistryRoot root;
};

const PredefinedKey kPredefinedKeys[] = {
    {HKEY_CLASSES_ROOT, RegistryRoot::ClassesRoot},
    {HKEY_CURRENT_USER, RegistryRoot::CurrentUser},
    {HKEY_LOCAL_MACHINE, RegistryRoot::LocalMachine},
    {HKEY_USERS, RegistryRoot::Users},
    {HKEY_CURRENT_CONFIG, RegistryRoot::CurrentConfig},
};

// Handle values are small multiples of 4 like the system's; they stay far below the
// predefined values for any number of handles a process can hold.
constexpr std::uintptr_t kFirstHandle = 0x1000;
constexpr std::uintptr_t kHandleStep = 4;

class HandleTable {
public:
    HKEY Add(OpenKey key) {
        const MutexLock hold(lock);
        const std::uintptr_t value = next;
        // The counter only moves forward, 0x1000, 0x1004, 0x1008, so a closed handle's value is
        // not given to a later key.
        next += kHandleStep;
        keys.emplace(value, std::move(key));
        return reinterpret_cast<HKEY>(value);
    }

    bool Remove(HKEY handle) {
        const MutexLock hold(lock);
        return keys.erase(reinterpret_cast<std::uintptr_t>(handle)) == 1;
    }

    bool Find(HKEY handle, OpenKey& key) {
        const MutexLock hold(lock);
        const auto found = keys.find(reinterpret_cast<std::uintptr_t>(handle));
        if (found == keys.end()) {
            return false;
        }
        // Copied while the lock is held: a reference could dangle once another thread removes the
        // entry.
        key = found->second;
        return true;
    }

private:
    Mutex lock;
    std::uintptr_t next GUARDED_BY(lock) = kFirstHandle;
    std::unordered_map<std::uintptr_t, OpenKey> keys GUARDED_BY(lock);
};

HandleTable& Handles() {
    // Built on first use, which C++ makes thread-safe.
    static HandleTable table;
    return table;
}

} // namespace

HKEY AddKeyHandle(OpenKey key) {
    return Handles().Add(std::move(key));
}

bool RemoveKeyHandle(HKEY handle) {
    return Handles().Remove(handle);
}

bool IsPredefinedKey(HKEY handle) {
    for (const PredefinedKey& predefined : kPredefinedKeys) {
        if (predefined.handle == handle) {
            return true;
        }
    }
    return false;
}

bool ResolveKeyHandle(HKEY handle, OpenKey& key) {
    for (const PredefinedKey& predefined : kPredefinedKeys) {
        if (predefined.handle == handle) {
            key = OpenKey{predefined.root, {}, KEY_ALL_ACCESS};
            return true;
        }
    }
    return Handles().Find(handle, key);
}
