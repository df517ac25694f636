/*
 * Wraps a plain creation function in an IClassFactory object. CreateBuiltinClassFactory hands out
 * the factory with one reference already counted, and the last Release deletes it. CreateInstance
 * brackets its query with a temporary reference, so a new object either ends up owned by the
 * caller or is destroyed before the call returns.
 */
#include "platform/com/builtin_class_factory.h"

#include "platform/sdk/hresult.h"

#include <atomic>
#include <new>

namespace {

class BuiltinClassFactory final : public IClassFactory {
public:
    explicit BuiltinClassFactory(BuiltinClassCreator creator) : creator(creator) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override {
        return refCount.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    STDMETHODIMP_(ULONG) Release() override {
        // The result is kept in a local because the member is gone once the object has deleted
        // itself.
        const ULONG count = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0) {
            delete this;
        }
        return count;
    }

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        // An outer object must hold the inner one's own IUnknown; another interface would delegate
        // its reference counting back to the outer object.
        if (outer != nullptr && !IsEqualIID(iid, IID_IUnknown)) {
            return E_NOINTERFACE;
        }
        HRESULT hr = S_OK;
        IUnknown* created = creator(outer, &hr);
        if (created == nullptr) {
            // A creator that returns null without setting a failure must not look successful, so
            // the result becomes E_OUTOFMEMORY.
            return FAILED(hr) ? hr : E_OUTOFMEMORY;
        }
        created->AddRef(); // the creation reference; the object starts unreferenced
        // On success the count goes 1, 2 and back to 1, held by the caller. If hr or the query
        // fails, it goes from 1 to 0 in Release and the object is destroyed.
        if (SUCCEEDED(hr)) {
            hr = created->QueryInterface(iid, object);
        }
        created->Release();
        return hr;
    }
    // Built-in classes are part of the program, which never unloads them.
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    // Private, so that outside code cannot delete a factory or put one on the stack; Release is
    // the way it ends.
    ~BuiltinClassFactory() = default;

    const BuiltinClassCreator creator;
    // Starts at 1 for the pointer that CreateBuiltinClassFactory returns, so the receiver must
    // release it without adding a reference first.
    std::atomic<ULONG> refCount{1};
};

} // namespace

HRESULT CreateBuiltinClassFactory(BuiltinClassCreator creator, IClassFactory** factory) {
    *factory = new (std::nothrow) BuiltinClassFactory(creator);
    return *factory == nullptr ? E_OUTOFMEMORY : S_OK;
}
