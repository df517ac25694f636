// A minimal in-process server: DllGetClassObject and DllCanUnloadNow over one class.
#include "platform/sdk/hresult.h"

#include "test_module.h"

#include <atomic>

namespace {

std::atomic<LONG> liveObjects{0}; // objects and class factories
std::atomic<LONG> serverLocks{0};
// A static starts at 0 with each load of the module, which is how the tests tell a new load from
// an old one.
std::atomic<LONG> classObjectRequests{0};

// An object is born with one reference, owned by whoever called new. Construction and destruction
// keep liveObjects in step, so the unload answer follows object lifetimes without further calls.
template <typename Interface>
class RefCounted : public Interface {
public:
    RefCounted() { liveObjects.fetch_add(1); }
    virtual ~RefCounted() { liveObjects.fetch_sub(1); }

    STDMETHODIMP_(ULONG) AddRef() override { return refCount.fetch_add(1) + 1; }
    STDMETHODIMP_(ULONG) Release() override {
        // The result is kept in a local because the member no longer exists once the object has
        // deleted itself.
        const ULONG count = refCount.fetch_sub(1) - 1;
        if (count == 0) {
            delete this;
        }
        return count;
    }

protected:
    // Answers for IUnknown and for the one interface of the class, which share a pointer. Success
    // adds a reference for the caller; an unknown identifier clears the output.
    HRESULT Answer(REFIID iid, REFIID own, void** object) {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, own)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }

private:
    std::atomic<ULONG> refCount{1};
};

class TestObject final : public RefCounted<ITestObject> {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, IID_ITestObject, object);
    }
    STDMETHODIMP_(LONG) ClassObjectRequests() override { return classObjectRequests.load(); }
};

class TestFactory final : public RefCounted<IClassFactory> {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, IID_IClassFactory, object);
    }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        if (outer != nullptr) {
            return CLASS_E_NOAGGREGATION;
        }
        // The new object holds 1 reference, a successful query makes it 2, and Release leaves the
        // caller's 1. If the query fails, the same Release reaches 0 and deletes the object.
        auto* created = new TestObject;
        const HRESULT hr = created->QueryInterface(iid, object);
        created->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        serverLocks.fetch_add(lock ? 1 : -1);
        return S_OK;
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) HRESULT
DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    // Counted before the class is checked, so a refused request counts as well.
    classObjectRequests.fetch_add(1);
    *object = nullptr;
    if (!IsEqualCLSID(clsid, kTestObjectClass)) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    auto* factory = new TestFactory;
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

// Factories are among the live objects, so a client holding just a factory keeps the module
// loaded.
extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return liveObjects.load() == 0 && serverLocks.load() == 0 ? S_OK : S_FALSE;
}
