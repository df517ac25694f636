/*
 * Refuses the allocator and queued-sample calls with E_NOTIMPL, clearing the caller's outputs
 * first so that no stale pointer passes for a result.
 */
#include "platform/source/sync_async_reader.h"

STDMETHODIMP CSyncAsyncReader::RequestAllocator(IMemAllocator*, ALLOCATOR_PROPERTIES*,
                                                IMemAllocator** actual) {
    if (actual) {
        *actual = nullptr;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CSyncAsyncReader::WaitForNext(DWORD, IMediaSample** sample, DWORD_PTR* user) {
    if (sample) {
        *sample = nullptr;
    }
    if (user) {
        *user = 0;
    }
    return E_NOTIMPL;
}
