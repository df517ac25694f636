// A source filter offering an in-memory reader on its one output pin.
#include "tests/support/memory_stream_source.h"

#include "platform/sdk/media_guids.h"

#include <new>

// The filter and its pin share one lock. It is declared before the pin and so is constructed by
// the time the pin receives it.
CMemoryStreamSource::CMemoryStreamSource(HRESULT* phr)
    : CBaseFilter("CMemoryStreamSource", nullptr, &filterLock, GUID_NULL, phr),
      pin(this, &filterLock, phr) {}

HRESULT CMemoryStreamSource::Create(const ComPtr<CMemoryAsyncReader>& reader,
                                    ComPtr<CMemoryStreamSource>& source) {
    HRESULT hr = S_OK;
    auto* created = new (std::nothrow) CMemoryStreamSource(&hr);
    // Ownership passes on before the checks, so a filter whose constructor failed is released
    // through `source`. Callers must therefore judge success by the HRESULT, not by a non-null
    // pointer.
    source = ComPtr<CMemoryStreamSource>(created);
    if (!created) {
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        return hr;
    }
    CMediaType type(MEDIATYPE_Stream);
    type.SetSubtype(&kSubtypeFlvStream);
    CAutoLock lock(&created->filterLock);
    return created->pin.SetSource(reader.Get(), type);
}
