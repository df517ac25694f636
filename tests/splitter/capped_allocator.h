// An IMemAllocator that grants at most a fixed buffer size whatever is asked: a downstream
// allocator that cannot give what the splitter renegotiates for. For the tests it can also
// refuse to commit and hold every GetBuffer until released, and counts the buffers asked for.
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/sdk/dshow_interfaces.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

class CCappedAllocator final : public IMemAllocator {
public:
    static ComPtr<CCappedAllocator> Create(LONG maxBufferSize);

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request,
                               ALLOCATOR_PROPERTIES* actual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* properties) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override { return inner->Decommit(); }
    // Counted when asked; waits (with a generous deadline) while buffers are held.
    STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                           DWORD flags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override {
        return inner->ReleaseBuffer(sample);
    }

    // Controls and observations, from any thread.
    void FailCommit(HRESULT result) { commitFailure = result; }
    void HoldBuffers(bool hold);
    int BufferRequests() const { return bufferRequests; }

private:
    CCappedAllocator(ComPtr<IMemAllocator> inner, LONG maxBufferSize);
    ~CCappedAllocator() = default;

    const ComPtr<IMemAllocator> inner;
    const LONG maxBufferSize;
    std::atomic<ULONG> references{1};
    std::atomic<HRESULT> commitFailure{S_OK};
    std::atomic<int> bufferRequests{0};
    std::mutex mutex;
    std::condition_variable released;
    bool holding = false; // guarded by mutex
};
