#include "platform/com/inproc_modules.h"

#include "platform/sdk/hresult.h"
#include "platform/win32/mutex.h"

#include <cstring>
#include <list>
#include <new>

#include <dlfcn.h>

namespace {

using GetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
using CanUnloadNowFunction = HRESULT (*)();

template <typename Function>
Function Symbol(void* handle, const char* name) {
    void* address = ::dlsym(handle, name);
    Function function = nullptr;
    static_assert(sizeof function == sizeof address);
    std::memcpy(&function, &address, sizeof function); // object to function pointer
    return function;
}

struct LoadedModule {
    std::string path;
    void* handle = nullptr; // from dlopen; closed only by FreeUnused
    GetClassObjectFunction getClassObject = nullptr;
    CanUnloadNowFunction canUnloadNow = nullptr; // may be null: never unloaded
    int callsInProgress = 0;                     // guarded by the table's lock
};

// Modules are never closed at process exit: objects of theirs may outlive the table.
class ModuleTable {
public:
    HRESULT GetClassObject(const std::string& path, REFCLSID clsid, REFIID iid, void** object) {
        LoadedModule* module = nullptr;
        const HRESULT loaded = Acquire(path, module);
        if (FAILED(loaded)) {
            return loaded;
        }
        const HRESULT result = module->getClassObject(clsid, iid, object);
        const MutexLock hold(lock);
        --module->callsInProgress;
        return result;
    }

    void FreeUnused() {
        const MutexLock hold(lock);
        for (auto it = modules.begin(); it != modules.end();) {
            if (it->callsInProgress == 0 && it->canUnloadNow != nullptr &&
                it->canUnloadNow() == S_OK) {
                ::dlclose(it->handle);
                it = modules.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    // The module's entry with a call counted on it, loading it when needed. The loading
    // runs outside the lock: a module's initialisation may itself create objects.
    HRESULT Acquire(const std::string& path, LoadedModule*& module) {
        {
            const MutexLock hold(lock);
            if ((module = FindLocked(path, nullptr)) != nullptr) {
                ++module->callsInProgress;
                return S_OK;
            }
        }
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            return CO_E_DLLNOTFOUND;
        }
        const auto getClassObject = Symbol<GetClassObjectFunction>(handle, "DllGetClassObject");
        if (getClassObject == nullptr) {
            ::dlclose(handle);
            return CO_E_ERRORINDLL;
        }
        const MutexLock hold(lock);
        // Another thread may have loaded it meanwhile, or under another name of the same
        // file (the loader hands out one handle per file).
        if ((module = FindLocked(path, handle)) != nullptr) {
            ::dlclose(handle); // drops only the extra reference
        } else {
            modules.push_back({path, handle, getClassObject,
                               Symbol<CanUnloadNowFunction>(handle, "DllCanUnloadNow"), 0});
            module = &modules.back();
        }
        ++module->callsInProgress;
        return S_OK;
    }

    LoadedModule* FindLocked(const std::string& path, void* handle) REQUIRES(lock) {
        for (LoadedModule& module : modules) {
            if (module.path == path || (handle != nullptr && module.handle == handle)) {
                return &module;
            }
        }
        return nullptr;
    }

    Mutex lock;
    std::list<LoadedModule> modules GUARDED_BY(lock); // a list keeps entries in place
};

ModuleTable& Modules() {
    static ModuleTable table;
    return table;
}

} // namespace

HRESULT GetInprocClassObject(const std::string& path, REFCLSID clsid, REFIID iid, void** object) {
    try {
        return Modules().GetClassObject(path, clsid, iid, object);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

void FreeUnusedInprocModules() {
    Modules().FreeUnused();
}
