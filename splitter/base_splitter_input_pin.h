// CBaseSplitterInputPin: the splitter's one input pin, "Input".
//
// It connects to an upstream pin that offers IAsyncReader and keeps that reader while
// connected; it never receives samples (the worker thread pulls through the reader).
// Completing the connection runs stream discovery; breaking it removes the output pins.
// Connection and disconnection run on application threads under the filter lock.
#pragma once

#include "platform/baseclasses/base_pin.h"
#include "platform/com/com_ptr.h"
#include "platform/sdk/async_reader.h"

class CBaseSplitter;

class CBaseSplitterInputPin : public CBasePin {
public:
    CBaseSplitterInputPin(LPCSTR objectName, CBaseSplitter* filter, CCritSec* lock, HRESULT* phr,
                          LPCWSTR pinName);
    ~CBaseSplitterInputPin() override;

    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // Any type: the registered input type only guides graph building.
    HRESULT CheckMediaType(const CMediaType* type) override;
    // The base direction check, then the peer must offer IAsyncReader (E_NOINTERFACE).
    HRESULT CheckConnect(IPin* pin) override;
    // Keeps the peer's reader and runs the filter's stream discovery.
    HRESULT CompleteConnect(IPin* receivePin) override;
    // Removes the output pins and drops the reader; never fails.
    HRESULT BreakConnect() override;

    // The pin takes no samples, so there is nothing to flush.
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    // The upstream reader while connected, else null. Under the filter lock.
    IAsyncReader* Reader() const { return asyncReader.Get(); }

private:
    CBaseSplitter* const splitter;
    ComPtr<IAsyncReader> asyncReader;
};
