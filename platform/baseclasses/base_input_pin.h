// CBaseInputPin: the input pin of the push model (IMemInputPin) for filters that receive
// samples. Derived pins call Receive first and act on the sample only when it gives S_OK.
#pragma once

#include "platform/baseclasses/base_pin.h"
#include "platform/com/com_ptr.h"

#include <atomic>

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(LPCSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                  LPCWSTR pinName);
    ~CBaseInputPin() override;

    DECLARE_IUNKNOWN
    // IID_IMemInputPin, the rest to CBasePin.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IMemInputPin. GetAllocator creates a CMemAllocator when none was notified yet.
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
    // Keeps a reference on the allocator the upstream pin will use.
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
    // The base checks, called on the streaming thread: S_FALSE while flushing,
    // VFW_E_WRONG_STATE while the filter is stopped, VFW_E_INVALIDMEDIATYPE when the sample
    // carries a type CheckMediaType refuses, else S_OK.
    STDMETHODIMP Receive(IMediaSample* sample) override;
    // Receive on each sample until one gives other than S_OK; *processed counts the S_OKs.
    STDMETHODIMP ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override;
    STDMETHODIMP ReceiveCanBlock() override;

    // IPin: set and clear the flushing flag. Derived pins that pass the flush on override
    // them and call these.
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    // Clears the flushing flag and decommits the allocator (VFW_E_NO_ALLOCATOR without
    // one), which releases an upstream thread waiting in GetBuffer.
    HRESULT Inactive() override;
    // Decommits and releases the allocator.
    HRESULT BreakConnect() override;

    bool IsFlushing() const { return flushing.load(); }
    bool IsReadOnly() const { return readOnly.load(); }

protected:
    // Receive's checks, handing the type the sample carries (or null) to the caller, who
    // deletes it (DeleteMediaType) whatever the result: a derived pin need not ask again.
    [[nodiscard]] HRESULT CheckReceived(IMediaSample* sample, AM_MEDIA_TYPE*& attached);
    // Borrowed; changed under the pin lock.
    IMemAllocator* Allocator() const { return allocator.Get(); }

private:
    ComPtr<IMemAllocator> allocator; // guarded by the pin lock
    std::atomic<bool> flushing{false};
    std::atomic<bool> readOnly{false};
};
