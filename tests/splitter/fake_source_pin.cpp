// A stand-in for an upstream source filter's output pin.
#include "fake_source_pin.h"

// Builds a reference-counted pin that offers an upstream reader, or none, and a chosen direction,
// so that tests can present both good and unsuitable peers.
ComPtr<IPin> CFakeSourcePin::Create(IAsyncReader* reader, PIN_DIRECTION direction) {
    return ComPtr<IPin>::Attach(new CFakeSourcePin(reader, direction));
}

CFakeSourcePin::CFakeSourcePin(IAsyncReader* reader, PIN_DIRECTION direction)
    : reader(reader), direction(direction) {}

STDMETHODIMP CFakeSourcePin::QueryInterface(REFIID iid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    *object = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPin)) {
        *object = static_cast<IPin*>(this);
        AddRef();
        return S_OK;
    }
    // The query is passed to the reader itself, so the reference handed out is counted there and
    // not on this pin. Without a reader it falls through to the refusal.
    if (IsEqualIID(iid, IID_IAsyncReader) && reader) {
        return reader->QueryInterface(iid, object);
    }
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CFakeSourcePin::AddRef() {
    return ++references;
}

STDMETHODIMP_(ULONG) CFakeSourcePin::Release() {
    const ULONG left = --references;
    if (left == 0) {
        // The count was copied to a local because no member may be read after this.
        delete this;
    }
    return left;
}

STDMETHODIMP CFakeSourcePin::QueryDirection(PIN_DIRECTION* out) {
    if (!out) {
        return E_POINTER;
    }
    *out = direction;
    return S_OK;
}
