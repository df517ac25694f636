// An allocator that grants at most a fixed buffer size.
#include "capped_allocator.h"

#include "platform/baseclasses/mem_allocator.h"
#include "tests/support/wait_until.h"

#include <algorithm>

// Wraps a real memory allocator and forwards to it, lowering the requested buffer size to a fixed
// cap on the way. Tests steer it from other threads: a stored failure makes Commit fail without
// reaching the inner allocator, and the holding flag, shared under the mutex, keeps GetBuffer
// waiting until HoldBuffers clears it.
ComPtr<CCappedAllocator> CCappedAllocator::Create(LONG maxBufferSize) {
    ComPtr<IMemAllocator> inner;
    if (FAILED(CMemAllocator::CreateInstance(inner))) {
        return nullptr;
    }
    return ComPtr<CCappedAllocator>::Attach(new CCappedAllocator(inner, maxBufferSize));
}

CCappedAllocator::CCappedAllocator(ComPtr<IMemAllocator> inner, LONG maxBufferSize)
    : inner(std::move(inner)), maxBufferSize(maxBufferSize) {}

STDMETHODIMP CCappedAllocator::QueryInterface(REFIID iid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMemAllocator)) {
        *object = static_cast<IMemAllocator*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CCappedAllocator::AddRef() {
    return ++references;
}

STDMETHODIMP_(ULONG) CCappedAllocator::Release() {
    const ULONG left = --references;
    if (left == 0) {
        delete this;
    }
    return left;
}

STDMETHODIMP CCappedAllocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                             ALLOCATOR_PROPERTIES* actual) {
    if (!request) {
        return E_POINTER;
    }
    // The cap goes into a copy, so the caller's request stays as it was. With a cap of 1,000, a
    // request for 4,000 bytes is passed on as 1,000 and one for 600 stays 600.
    ALLOCATOR_PROPERTIES capped = *request;
    capped.cbBuffer = std::min(capped.cbBuffer, maxBufferSize);
    return inner->SetProperties(&capped, actual);
}

STDMETHODIMP CCappedAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties) {
    return inner->GetProperties(properties);
}

STDMETHODIMP CCappedAllocator::Commit() {
    // Read once, so the value tested is the value returned even if FailCommit runs in between.
    const HRESULT failure = commitFailure;
    return FAILED(failure) ? failure : inner->Commit();
}

STDMETHODIMP CCappedAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                         REFERENCE_TIME* stop, DWORD flags) {
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Counted before the wait, so a test can see a request that is still held. The wait's
        // result is ignored: after the deadline the call goes on to the inner allocator, outside
        // the lock.
        ++bufferRequests;
        released.wait_for(lock, kGenerousWait, [this] { return !holding; });
    }
    return inner->GetBuffer(sample, start, stop, flags);
}

void CCappedAllocator::HoldBuffers(bool hold) {
    std::lock_guard<std::mutex> lock(mutex);
    holding = hold;
    released.notify_all();
}
