// An IMemAllocator that grants at most a fixed buffer size whatever is asked: a downstream
// allocator that cannot give what the splitter renegotiates for.
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/sdk/dshow_interfaces.h"

#include <atomic>

class CCappedAllocator final : public IMemAllocator {
public:
    static ComPtr<IMemAllocator> Create(LONG maxBufferSize);

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request,
                               ALLOCATOR_PROPERTIES* actual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* properties) override;
    STDMETHODIMP Commit() override { return inner->Commit(); }
    STDMETHODIMP Decommit() override { return inner->Decommit(); }
    STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                           DWORD flags) override {
        return inner->GetBuffer(sample, start, stop, flags);
    }
    STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override {
        return inner->ReleaseBuffer(sample);
    }

private:
    CCappedAllocator(ComPtr<IMemAllocator> inner, LONG maxBufferSize);
    ~CCappedAllocator() = default;

    const ComPtr<IMemAllocator> inner;
    const LONG maxBufferSize;
    std::atomic<ULONG> references{1};
};
