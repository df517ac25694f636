/*
 * Creates COM objects from one factory template and counts server locks across all factories of
 * the module. A factory starts without references and is itself a counted live object.
 */
#include "platform/com/class_factory.h"

// The entry is kept as a pointer, so the template must outlive the factory.
CClassFactory::CClassFactory(const CFactoryTemplate* entry)
    : CBaseObject("Class factory"), factoryTemplate(entry) {}

STDMETHODIMP CClassFactory::QueryInterface(REFIID iid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    *object = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) {
        return E_NOINTERFACE;
    }
    *object = static_cast<IClassFactory*>(this);
    // For a new factory this is the first reference, taking the count from 0 to 1.
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CClassFactory::AddRef() {
    return ++references;
}

STDMETHODIMP_(ULONG) CClassFactory::Release() {
    const ULONG count = --references;
    if (count == 0) {
        delete this;
    }
    return count;
}

STDMETHODIMP CClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    *object = nullptr;
    // An aggregating outer object may only ask for the inner, non-delegating unknown.
    if (outer && !IsEqualIID(iid, IID_IUnknown)) {
        return E_NOINTERFACE;
    }
    HRESULT hr = S_OK;
    CUnknown* created = factoryTemplate->createInstance(outer, &hr);
    if (!created) {
        // A null object with a success code is reported as E_OUTOFMEMORY, so success implies an
        // object.
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    }
    // The object lives from here by its references: one for the query, dropped after it.
    created->NonDelegatingAddRef();
    if (SUCCEEDED(hr)) {
        hr = created->NonDelegatingQueryInterface(iid, object);
    }
    // If creation or the query failed, this drops the only reference and destroys the object;
    // otherwise the caller's reference remains.
    created->NonDelegatingRelease();
    return hr;
}

STDMETHODIMP CClassFactory::LockServer(BOOL lock) {
    // The counter is shared and not clamped, so each lock needs exactly one unlock, through any
    // factory.
    if (lock) {
        ++serverLocks;
    } else {
        --serverLocks;
    }
    return S_OK;
}
