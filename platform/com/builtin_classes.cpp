/*
 * Keeps a process-wide map from class identifiers to creation functions, guarded by one mutex.
 * Registration and lookup both go through Table(), and there is no removal, so a creator once
 * found stays valid for its class.
 */
#include "platform/com/builtin_classes.h"

#include "platform/sdk/hresult.h"
#include "platform/win32/mutex.h"

#include <map>
#include <new>

namespace {

class BuiltinClassTable {
public:
    HRESULT Add(REFCLSID clsid, BuiltinClassCreator creator) {
        const MutexLock hold(lock);
        // emplace leaves an existing entry alone, which is how the first creator wins.
        return creators.emplace(clsid, creator).second ? S_OK : S_FALSE;
    }

    BuiltinClassCreator Find(REFCLSID clsid) {
        const MutexLock hold(lock);
        const auto found = creators.find(clsid);
        return found == creators.end() ? nullptr : found->second;
    }

private:
    Mutex lock;
    std::map<CLSID, BuiltinClassCreator, GuidLess> creators GUARDED_BY(lock);
};

BuiltinClassTable& Table() {
    // Built on first use, so static initialisers in other files can register classes whatever
    // order they run in. The language makes this first construction thread-safe.
    static BuiltinClassTable table;
    return table;
}

} // namespace

HRESULT RegisterBuiltinClass(REFCLSID clsid, BuiltinClassCreator creator) {
    if (creator == nullptr) {
        return E_INVALIDARG;
    }
    // Adding a map node can throw, and callers expect an HRESULT instead.
    try {
        return Table().Add(clsid, creator);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

BuiltinClassCreator FindBuiltinClass(REFCLSID clsid) {
    return Table().Find(clsid);
}
