// CBaseObject (the module's live-object count), INonDelegatingUnknown and CUnknown, the
// aggregatable base of every COM object of the base classes.
//
// Reference counting follows the framework: a new CUnknown has no reference; its creator
// takes the first (AddRef on the non-delegating IUnknown, or QueryInterface through it) and
// the object deletes itself when the count returns to zero. A creation function hands the
// object out as its non-delegating IUnknown (NonDelegatingUnknown()); to destroy an object
// that was never referenced, AddRef and Release that IUnknown.
#pragma once

#include "platform/sdk/hresult.h"
#include "platform/sdk/unknown.h"
#include "platform/sdk/wintypes.h"

#include <atomic>

// The IUnknown of an object that answers for itself even when aggregated: the outer object
// holds this one and reaches the inner object's interfaces through it.
struct INonDelegatingUnknown {
    STDMETHOD(NonDelegatingQueryInterface)(REFIID iid, void** object) PURE;
    STDMETHOD_(ULONG, NonDelegatingAddRef)() PURE;
    STDMETHOD_(ULONG, NonDelegatingRelease)() PURE;

protected:
    ~INonDelegatingUnknown() = default;
};

// Counts the live objects of the module (DllCanUnloadNow): one per constructed and not yet
// destroyed CBaseObject, from any thread.
class CBaseObject {
public:
    // `objectName` is a debugging name with static storage (a literal); it is not copied.
    explicit CBaseObject(LPCSTR objectName);
    virtual ~CBaseObject();
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    static LONG ObjectsActive();
    LPCSTR ObjectName() const { return objectName; }

private:
    LPCSTR const objectName;
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
public:
    // `outer` is the controlling IUnknown when the object is aggregated, else null; it is not
    // referenced (the outer object owns this one). `phr` is accepted for the framework's
    // constructor shape and left untouched: construction cannot fail here.
    CUnknown(LPCSTR objectName, LPUNKNOWN outer, HRESULT* phr = nullptr);
    ~CUnknown() override;

    // The IUnknown every interface of the object delegates to: the outer object when
    // aggregated, otherwise NonDelegatingUnknown().
    LPUNKNOWN GetOwner() const { return owner; }
    // The object's own IUnknown, forwarding to the NonDelegating methods. This is what
    // IID_IUnknown answers and what creation functions hand out.
    LPUNKNOWN NonDelegatingUnknown() { return &nonDelegating; }

    // Answers IID_IUnknown with NonDelegatingUnknown(), anything else with E_NOINTERFACE.
    // Derived classes answer their interfaces (with GetInterface) and pass the rest here.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    // Deletes the object when the count reaches zero.
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

private:
    // Implements IUnknown by forwarding to the non-delegating methods, so that the object's
    // own IUnknown is a real IUnknown and never a cast of INonDelegatingUnknown.
    class NonDelegatingIUnknown final : public IUnknown {
    public:
        explicit NonDelegatingIUnknown(CUnknown& object) : object(object) {}
        STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
            return object.NonDelegatingQueryInterface(iid, out);
        }
        STDMETHODIMP_(ULONG) AddRef() override { return object.NonDelegatingAddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return object.NonDelegatingRelease(); }

    private:
        CUnknown& object;
    };

    NonDelegatingIUnknown nonDelegating{*this};
    IUnknown* const owner;
    std::atomic<LONG> refCount{0};
};

// Stores `unknown` (an interface pointer of the object, converted to IUnknown*) in *object
// and adds a reference through it. E_POINTER for a null `object`.
HRESULT GetInterface(LPUNKNOWN unknown, void** object);

// The delegating IUnknown methods of every interface of a CUnknown-derived class: each goes
// to GetOwner(). Place it in the public part of each class that adds interfaces.
#define DECLARE_IUNKNOWN                                                                           \
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {                              \
        return GetOwner()->QueryInterface(iid, object);                                            \
    }                                                                                              \
    STDMETHODIMP_(ULONG) AddRef() override {                                                       \
        return GetOwner()->AddRef();                                                               \
    }                                                                                              \
    STDMETHODIMP_(ULONG) Release() override {                                                      \
        return GetOwner()->Release();                                                              \
    }
