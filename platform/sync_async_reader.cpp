/*
 * Keeps the object's COM identity and lifetime with its own reference count, and refuses the
 * allocator and queued-sample calls with E_NOTIMPL after clearing their outputs.
 */
#include "platform/sync_async_reader.h"

STDMETHODIMP CSyncAsyncReader::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    // Both identifiers get the same pointer, as COM requires one stable IUnknown per object.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IAsyncReader)) {
        *object = static_cast<IAsyncReader*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CSyncAsyncReader::AddRef() {
    return ++refCount;
}

STDMETHODIMP_(ULONG) CSyncAsyncReader::Release() {
    // Kept in a local because refCount is gone once the object has deleted itself.
    const ULONG count = --refCount;
    if (count == 0)
        delete this;
    return count;
}

STDMETHODIMP CSyncAsyncReader::RequestAllocator(IMemAllocator*, ALLOCATOR_PROPERTIES*,
                                                IMemAllocator** actual) {
    if (actual)
        *actual = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CSyncAsyncReader::WaitForNext(DWORD, IMediaSample** sample, DWORD_PTR* user) {
    if (sample)
        *sample = nullptr;
    if (user)
        *user = 0;
    return E_NOTIMPL;
}
