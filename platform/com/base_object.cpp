/*
 * Implements the lifetime rules shared by the COM objects: a module-wide count of live objects and
 * a reference count per CUnknown. The count belongs to the non-delegating IUnknown, while
 * interface pointers go through the owner, which is the outer object under aggregation.
 */
#include "platform/com/base_object.h"

namespace {

std::atomic<LONG> activeObjects{0};

// Set while an object is being destroyed, so that a reference taken and dropped inside
// its destructor cannot delete it a second time.
constexpr LONG kDestroying = 1 << 30;

} // namespace

CBaseObject::CBaseObject(LPCSTR objectName) : objectName(objectName) {
    activeObjects.fetch_add(1, std::memory_order_relaxed);
}

CBaseObject::~CBaseObject() {
    // The release half pairs with the acquire load in ObjectsActive, so a thread that reads the
    // lowered count also sees the writes made before it.
    activeObjects.fetch_sub(1, std::memory_order_acq_rel);
}

LONG CBaseObject::ObjectsActive() {
    return activeObjects.load(std::memory_order_acquire);
}

CUnknown::CUnknown(LPCSTR objectName, LPUNKNOWN outer, HRESULT*)
    : CBaseObject(objectName), owner(outer ? outer : &nonDelegating) {}

CUnknown::~CUnknown() = default;

STDMETHODIMP CUnknown::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IUnknown)) {
        // The reference is added through nonDelegating, so it counts on this object and not on the
        // outer one.
        return GetInterface(&nonDelegating, object);
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingAddRef() {
    return static_cast<ULONG>(refCount.fetch_add(1, std::memory_order_relaxed) + 1);
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingRelease() {
    const LONG count = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) {
        // With the count at 1 << 30, an AddRef and Release pair in a destructor goes up by one and
        // back, never reaching zero again.
        refCount.store(kDestroying, std::memory_order_relaxed);
        delete this;
    }
    return static_cast<ULONG>(count < 0 ? 0 : count);
}

HRESULT GetInterface(LPUNKNOWN unknown, void** object) {
    if (!object) {
        return E_POINTER;
    }
    *object = unknown;
    // Which count rises depends on the pointer: an interface using DECLARE_IUNKNOWN passes the
    // call to its owner.
    unknown->AddRef();
    return S_OK;
}
