/*
 * Ties the splitter to an upstream pin through that pin's IAsyncReader. CheckConnect only proves
 * that the interface can be had; CompleteConnect asks for it again, keeps it and then hands
 * control to the filter. BreakConnect goes the other way, outputs first and reader last. Flush
 * calls are answered with E_UNEXPECTED.
 */
#include "splitter/base_splitter_input_pin.h"

#include "splitter/base_splitter.h"

CBaseSplitterInputPin::CBaseSplitterInputPin(LPCSTR objectName, CBaseSplitter* filter,
                                             CCritSec* lock, HRESULT* phr, LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, phr, pinName, PINDIR_INPUT), splitter(filter) {}

CBaseSplitterInputPin::~CBaseSplitterInputPin() = default;

STDMETHODIMP CBaseSplitterInputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    return CBasePin::NonDelegatingQueryInterface(iid, object);
}

HRESULT CBaseSplitterInputPin::CheckMediaType(const CMediaType*) {
    return S_OK;
}

HRESULT CBaseSplitterInputPin::CheckConnect(IPin* pin) {
    const HRESULT hr = CBasePin::CheckConnect(pin);
    if (hr != S_OK) {
        return hr;
    }
    ComPtr<IAsyncReader> reader;
    if (FAILED(pin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(reader.Receive()))) ||
        !reader) {
        return E_NOINTERFACE;
    }
    return S_OK;
}

HRESULT CBaseSplitterInputPin::CompleteConnect(IPin* receivePin) {
    if (!receivePin) {
        return E_POINTER;
    }
    ComPtr<IAsyncReader> reader;
    if (FAILED(receivePin->QueryInterface(IID_IAsyncReader,
                                          reinterpret_cast<void**>(reader.Receive()))) ||
        !reader) {
        asyncReader.Reset();
        return E_NOINTERFACE;
    }
    // Stored before the filter is called, so that Reader() already returns the new reader during
    // that call.
    asyncReader = reader;
    const HRESULT hr = splitter->CompleteConnect(PINDIR_INPUT, this);
    // Other success codes are flattened: S_FALSE from the filter becomes S_OK, while a failure
    // passes through unchanged.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CBaseSplitterInputPin::BreakConnect() {
    // A disconnection cannot be refused; outputs that cannot go now go at the next connection.
    static_cast<void>(splitter->DeleteOutputs());
    asyncReader.Reset();
    return S_OK;
}

STDMETHODIMP CBaseSplitterInputPin::BeginFlush() {
    return E_UNEXPECTED;
}

STDMETHODIMP CBaseSplitterInputPin::EndFlush() {
    return E_UNEXPECTED;
}
