/*
 * Forwards IAsyncReader calls to the reader of the loaded file, while SetSource may swap that
 * reader between connections. Most calls take a counted reference through Reader, which keeps the
 * object alive for the length of the call. SyncRead and Length instead use the bare pointer that
 * CompleteConnect publishes and BreakConnect withdraws. That pointer carries no reference, so
 * SetSource moves a reader that has served a connection to the retired list instead of releasing
 * it.
 */
#include "platform/source/async_file_source_pin.h"

#include "platform/sdk/media_guids.h"

#include <new>

CAsyncFileSourcePin::CAsyncFileSourcePin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr)
    : CBasePin("CAsyncFileSourcePin", filter, lock, phr, WIDE("Output"), PINDIR_OUTPUT) {}

CAsyncFileSourcePin::~CAsyncFileSourcePin() = default;

STDMETHODIMP CAsyncFileSourcePin::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IAsyncReader)) {
        return GetInterface(static_cast<IAsyncReader*>(this), object);
    }
    return CBasePin::NonDelegatingQueryInterface(iid, object);
}

HRESULT CAsyncFileSourcePin::CheckMediaType(const CMediaType* type) {
    if (!type) {
        return E_POINTER;
    }
    CAutoLock guard(PinLock());
    if (!offered.IsValid() || !IsEqualGUID(type->majortype, MEDIATYPE_Stream)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // A peer may leave the subtype open with GUID_NULL. If the FLV subtype is offered, FLV and
    // GUID_NULL pass and others are refused; if GUID_NULL itself is offered, only GUID_NULL
    // passes.
    if (IsEqualGUID(type->subtype, GUID_NULL) || IsEqualGUID(type->subtype, offered.subtype)) {
        return S_OK;
    }
    return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAsyncFileSourcePin::GetMediaType(int position, CMediaType* type) {
    if (!type) {
        return E_POINTER;
    }
    if (position < 0) {
        return E_INVALIDARG;
    }
    CAutoLock guard(PinLock());
    // An unloaded pin thus lists no types at all, which is a normal end of the enumeration and not
    // an error.
    if (position > 0 || !offered.IsValid()) {
        return VFW_S_NO_MORE_ITEMS;
    }
    return type->Set(offered);
}

STDMETHODIMP CAsyncFileSourcePin::EndOfStream() {
    return E_UNEXPECTED;
}

HRESULT CAsyncFileSourcePin::CompleteConnect(IPin* receivePin) {
    const HRESULT hr = CBasePin::CompleteConnect(receivePin);
    if (FAILED(hr)) {
        return hr;
    }
    const MutexLock hold(readerLock);
    if (reader) {
        // Stays set after the disconnection, since a late SyncRead may still be using the bare
        // pointer. SetSource resets it when another reader takes over.
        readerConnected = true;
        // Published only after the base class has accepted the connection. The release store pairs
        // with the acquire loads in SyncRead and Length, so a thread that sees the pointer also
        // sees the reader fully set up.
        connectedReader.store(reader.Get(), std::memory_order_release);
    }
    return hr;
}

HRESULT CAsyncFileSourcePin::BreakConnect() {
    // New reads switch to the counted path from here on. A read that loaded the pointer earlier
    // carries on with it, which is why the reader must outlive the connection.
    connectedReader.store(nullptr, std::memory_order_release);
    return CBasePin::BreakConnect();
}

HRESULT CAsyncFileSourcePin::SetSource(IAsyncReader* newReader, const CMediaType& type) {
    CAutoLock guard(PinLock());
    if (IsConnected()) {
        return VFW_E_ALREADY_CONNECTED;
    }
    // Holds the new reader until the swap and the old one after it. An early return therefore
    // drops just the reference taken here and leaves the pin as it was.
    ComPtr<IAsyncReader> previous(newReader);
    {
        const MutexLock hold(readerLock);
        if (readerConnected) {
            try {
                // Room is made before anything changes, so the push_back after the swap does not
                // have to allocate and cannot fail halfway through the replacement.
                retired.reserve(retired.size() + 1);
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
        }
        const HRESULT hr = offered.Set(type);
        if (FAILED(hr)) {
            return hr;
        }
        std::swap(previous, reader);
        // Suppose A is loaded, then B, then B is connected and disconnected, then C is loaded. A
        // was never connected, so loading B releases it; B was, so loading C moves it to the
        // retired list and leaves `previous` empty.
        if (readerConnected) {
            retired.push_back(std::move(previous));
        }
        readerConnected = false;
    }
    // Tells media type enumerators handed out earlier that their list is out of date.
    IncrementTypeVersion();
    return S_OK; // the previous reader is released here, outside readerLock
}

ComPtr<IAsyncReader> CAsyncFileSourcePin::Reader() const {
    const MutexLock hold(readerLock);
    return reader;
}

STDMETHODIMP CAsyncFileSourcePin::RequestAllocator(IMemAllocator* preferred,
                                                   ALLOCATOR_PROPERTIES* properties,
                                                   IMemAllocator** actual) {
    const ComPtr<IAsyncReader> current = Reader();
    // The out parameter is cleared on this path because no reader is there to do it.
    if (!current) {
        if (actual) {
            *actual = nullptr;
        }
        return E_UNEXPECTED;
    }
    return current->RequestAllocator(preferred, properties, actual);
}

STDMETHODIMP CAsyncFileSourcePin::Request(IMediaSample* sample, DWORD_PTR user) {
    const ComPtr<IAsyncReader> current = Reader();
    return current ? current->Request(sample, user) : E_UNEXPECTED;
}

STDMETHODIMP CAsyncFileSourcePin::WaitForNext(DWORD timeout, IMediaSample** sample,
                                              DWORD_PTR* user) {
    const ComPtr<IAsyncReader> current = Reader();
    if (!current) {
        if (sample) {
            *sample = nullptr;
        }
        if (user) {
            *user = 0;
        }
        return E_UNEXPECTED;
    }
    return current->WaitForNext(timeout, sample, user);
}

STDMETHODIMP CAsyncFileSourcePin::SyncReadAligned(IMediaSample* sample) {
    const ComPtr<IAsyncReader> current = Reader();
    return current ? current->SyncReadAligned(sample) : E_UNEXPECTED;
}

STDMETHODIMP CAsyncFileSourcePin::SyncRead(LONGLONG position, LONG length, BYTE* buffer) {
    // Null until CompleteConnect has run, so a peer that reads while the connection is still being
    // made takes the counted path below. There the reference keeps the reader alive even if
    // SetSource replaces it during the read.
    if (IAsyncReader* connected = connectedReader.load(std::memory_order_acquire)) {
        return connected->SyncRead(position, length, buffer);
    }
    const ComPtr<IAsyncReader> current = Reader();
    return current ? current->SyncRead(position, length, buffer) : E_UNEXPECTED;
}

STDMETHODIMP CAsyncFileSourcePin::Length(LONGLONG* total, LONGLONG* available) {
    if (IAsyncReader* connected = connectedReader.load(std::memory_order_acquire)) {
        return connected->Length(total, available);
    }
    const ComPtr<IAsyncReader> current = Reader();
    return current ? current->Length(total, available) : E_UNEXPECTED;
}

STDMETHODIMP CAsyncFileSourcePin::BeginFlush() {
    const ComPtr<IAsyncReader> current = Reader();
    return current ? current->BeginFlush() : E_UNEXPECTED;
}

STDMETHODIMP CAsyncFileSourcePin::EndFlush() {
    const ComPtr<IAsyncReader> current = Reader();
    return current ? current->EndFlush() : E_UNEXPECTED;
}
