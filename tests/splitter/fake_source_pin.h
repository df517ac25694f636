// A stand-in for the output pin of an upstream source filter: it answers IAsyncReader (when
// given one) and its direction, and nothing else of substance.
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/sdk/async_reader.h"
#include "platform/sdk/dshow_interfaces.h"

#include <atomic>

class CFakeSourcePin final : public IPin {
public:
    // Referenced once by the result. `reader` may be null: the pin then has no IAsyncReader.
    static ComPtr<IPin> Create(IAsyncReader* reader, PIN_DIRECTION direction = PINDIR_OUTPUT);

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP Disconnect() override { return S_OK; }
    STDMETHODIMP ConnectedTo(IPin**) override { return VFW_E_NOT_CONNECTED; }
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE*) override { return VFW_E_NOT_CONNECTED; }
    STDMETHODIMP QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryDirection(PIN_DIRECTION* out) override;
    STDMETHODIMP QueryId(LPWSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP EndOfStream() override { return S_OK; }
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

private:
    CFakeSourcePin(IAsyncReader* reader, PIN_DIRECTION direction);
    ~CFakeSourcePin() = default;

    const ComPtr<IAsyncReader> reader;
    const PIN_DIRECTION direction;
    std::atomic<ULONG> references{1};
};
