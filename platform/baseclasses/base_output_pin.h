// CBaseOutputPin: an output pin of the push model. It connects only to pins with
// IMemInputPin, negotiates the allocator when the connection completes, commits it while
// the filter is active, and forwards samples and stream events downstream.
#pragma once

#include "platform/baseclasses/base_pin.h"
#include "platform/com/com_ptr.h"

class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(LPCSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                   LPCWSTR pinName);
    ~CBaseOutputPin() override;

    // Active commits the allocator, Inactive decommits it (VFW_E_NO_ALLOCATOR without one).
    HRESULT Active() override;
    HRESULT Inactive() override;
    // The base check, then the peer must offer IMemInputPin (kept until BreakConnect).
    HRESULT CheckConnect(IPin* pin) override;
    // Decommits and releases the allocator and releases the peer's IMemInputPin.
    HRESULT BreakConnect() override;
    // DecideAllocator with the peer's IMemInputPin.
    HRESULT CompleteConnect(IPin* receivePin) override;

    // Asks the downstream pin's requirements (zeros when it has none; alignment 0 taken as
    // 1), then tries the downstream allocator, else InitAllocator's: each through
    // DecideBufferSize and NotifyAllocator(allocator, FALSE). On success *allocator holds a
    // reference; on failure it is null and the last failure is returned.
    virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator);
    // Sets the buffer properties on `allocator` (SetProperties); `request` holds the
    // downstream requirements on entry.
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
    // An empty sample from the allocator (blocks unless AM_GBF_NOWAIT); VFW_E_NO_ALLOCATOR
    // when not connected.
    virtual HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                      REFERENCE_TIME* stop, DWORD flags);
    // The downstream Receive; VFW_E_NOT_CONNECTED without a peer.
    virtual HRESULT Deliver(IMediaSample* sample);
    // A new standard memory allocator (CMemAllocator), referenced.
    virtual HRESULT InitAllocator(IMemAllocator** allocator);
    // The connected pin's EndOfStream, BeginFlush, EndFlush, NewSegment; each
    // VFW_E_NOT_CONNECTED without a peer. Safe on a streaming thread: no lock is taken.
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    // Stream control calls reach input pins only: E_UNEXPECTED here.
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

protected:
    // One candidate of DecideAllocator: the downstream requirements (as DecideAllocator
    // reads them), DecideBufferSize, then NotifyAllocator(candidate, readOnly).
    [[nodiscard]] HRESULT TryAllocator(IMemInputPin* pin, IMemAllocator* candidate, BOOL readOnly);

    // Both borrowed, valid while connected; set and cleared only while the filter is stopped.
    IMemAllocator* Allocator() const { return allocator.Get(); }
    IMemInputPin* InputPin() const { return inputPin.Get(); }

private:
    ComPtr<IMemAllocator> allocator;
    ComPtr<IMemInputPin> inputPin;
};
