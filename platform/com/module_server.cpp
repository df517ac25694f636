/*
 * Serves a module's class table: wraps the matching template in a new class factory, answers the
 * unload question from the counts of server locks and live objects, and runs the init routines at
 * load and unload. The instance handle is the only state kept here.
 */
#include "platform/com/module_server.h"

#include "platform/com/class_factory.h"

#include <atomic>
#include <new>

namespace {

std::atomic<HINSTANCE> moduleInstance{nullptr};

} // namespace

HRESULT ModuleGetClassObject(const CFactoryTemplate* templates, int count, REFCLSID clsid,
                             REFIID iid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    *object = nullptr;
    // Checked before the table is searched, so an unsupported interface gives E_NOINTERFACE even
    // for an unknown class.
    if (!IsEqualIID(iid, IID_IClassFactory) && !IsEqualIID(iid, IID_IUnknown)) {
        return E_NOINTERFACE;
    }
    for (int i = 0; i < count; ++i) {
        if (!templates[i].IsClassID(clsid)) {
            continue;
        }
        auto* factory = new (std::nothrow) CClassFactory(&templates[i]);
        if (!factory) {
            return E_OUTOFMEMORY;
        }
        factory->AddRef();
        *object = static_cast<IClassFactory*>(factory);
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ModuleCanUnloadNow() {
    return CClassFactory::ServerLocks() > 0 || CBaseObject::ObjectsActive() > 0 ? S_FALSE : S_OK;
}

void ModuleEntry(const CFactoryTemplate* templates, int count, HINSTANCE instance, bool loading) {
    if (loading) {
        // Stored before the init routines run, so that they can already use ModuleInstance.
        moduleInstance = instance;
    }
    for (int i = 0; i < count; ++i) {
        if (templates[i].initRoutine) {
            templates[i].initRoutine(loading ? TRUE : FALSE, templates[i].clsid);
        }
    }
}

HINSTANCE ModuleInstance() {
    return moduleInstance;
}
