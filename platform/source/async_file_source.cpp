/*
 * Opens a file as an asynchronous reader, settles which stream subtype to offer, and hands both to
 * the output pin. Load and LoadGrowing differ only in the reader options and meet in LoadWith,
 * which does the work that can fail before it changes the filter. The file name and the pin's
 * offered type change together under filterLock, and GetCurFile reads them under the same lock, so
 * it reports a matching pair.
 */
#include "platform/source/async_file_source.h"

#include "platform/sdk/com_memory.h"
#include "platform/sdk/media_guids.h"
#include "platform/win32/wide_path.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace {

// The FLV file header's signature and version 1 ("FLV" 0x01), the check bytes registered for
// the FLV stream subtype.
constexpr std::array<BYTE, 4> kFlvSignature = {0x46, 0x4C, 0x56, 0x01};

GUID SniffSubtype(IAsyncReader& reader) {
    std::array<BYTE, kFlvSignature.size()> head{};
    // SyncRead answers S_FALSE when it reaches the end of the file early, so a file shorter than
    // four bytes fails the S_OK test and is offered as GUID_NULL. A read error ends the same way
    // and does not fail the load.
    const HRESULT hr = reader.SyncRead(0, static_cast<LONG>(head.size()), head.data());
    return hr == S_OK && head == kFlvSignature ? kSubtypeFlvStream : GUID_NULL;
}

CMediaType OfferedType(IAsyncReader& reader, const AM_MEDIA_TYPE* given) {
    CMediaType type(MEDIATYPE_Stream);
    // Only the subtype of the given type is used; the major type stays MEDIATYPE_Stream whatever
    // the caller passed. The file is read for its signature only when the caller left the subtype
    // open.
    const GUID subtype =
        given && !IsEqualGUID(given->subtype, GUID_NULL) ? given->subtype : SniffSubtype(reader);
    type.SetSubtype(&subtype);
    return type;
}

} // namespace

IUnknown* CAsyncFileSource::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    auto* source = new (std::nothrow) CAsyncFileSource(outer, phr);
    if (!source) {
        if (phr) {
            *phr = E_OUTOFMEMORY;
        }
        return nullptr;
    }
    return source->NonDelegatingUnknown();
}

HRESULT CAsyncFileSource::Create(ComPtr<CAsyncFileSource>& source) {
    auto* created = new (std::nothrow) CAsyncFileSource(nullptr, nullptr);
    source = ComPtr<CAsyncFileSource>(created);
    return created ? S_OK : E_OUTOFMEMORY;
}

CAsyncFileSource::CAsyncFileSource(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter("CAsyncFileSource", outer, &filterLock, CLSID_AsyncReader, phr),
      pin(this, &filterLock, phr) {}

CAsyncFileSource::~CAsyncFileSource() = default;

STDMETHODIMP CAsyncFileSource::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IFileSourceFilter)) {
        return GetInterface(static_cast<IFileSourceFilter*>(this), object);
    }
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

CBasePin* CAsyncFileSource::GetPin(int n) {
    return n == 0 ? &pin : nullptr;
}

STDMETHODIMP CAsyncFileSource::Load(LPCOLESTR name, const AM_MEDIA_TYPE* type) {
    return LoadWith(name, type, FileAsyncReaderOptions{});
}

HRESULT CAsyncFileSource::LoadGrowing(LPCOLESTR name, LONGLONG expectedSize,
                                      const AM_MEDIA_TYPE* type) {
    FileAsyncReaderOptions options;
    options.expectedSize = expectedSize;
    return LoadWith(name, type, options);
}

HRESULT CAsyncFileSource::LoadWith(LPCOLESTR name, const AM_MEDIA_TYPE* type,
                                   const FileAsyncReaderOptions& options) {
    std::filesystem::path path;
    HRESULT hr = PathFromWide(name, path);
    if (FAILED(hr)) {
        return hr;
    }
    ComPtr<CFileAsyncReader> reader;
    hr = CFileAsyncReader::Create(path, reader, options);
    if (FAILED(hr)) {
        return hr;
    }
    // Opening and sniffing happen before the filter lock is taken, so slow storage does not hold
    // up other calls on the filter.
    const CMediaType offered = OfferedType(*reader.Get(), type);
    try {
        // The name is copied before SetSource because the copy may throw. Once the pin has
        // accepted the new reader only a swap remains, which cannot fail, so the name and the
        // reader do not drift apart.
        std::basic_string<WCHAR> newName(name);
        CAutoLock guard(&filterLock);
        hr = pin.SetSource(reader.Get(), offered);
        if (SUCCEEDED(hr)) {
            fileName.swap(newName);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return hr;
}

STDMETHODIMP CAsyncFileSource::GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* type) {
    if (!name) {
        return E_POINTER;
    }
    *name = nullptr;
    CAutoLock guard(&filterLock);
    // Cleared before the first failure exit that follows, so a caller that frees the type after an
    // error finds no stray format pointer.
    if (type) {
        std::memset(type, 0, sizeof(*type));
    }
    if (fileName.empty()) {
        return E_FAIL;
    }
    // Counts the terminating null: a name of 5 units needs 6, or 12 bytes with the 2-byte WCHAR of
    // Windows.
    const std::size_t units = fileName.size() + 1;
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(units * sizeof(WCHAR)));
    if (!copy) {
        return E_OUTOFMEMORY;
    }
    std::copy_n(fileName.c_str(), units, copy);
    if (type) {
        const HRESULT hr = CopyMediaType(type, &pin.OfferedType());
        if (FAILED(hr)) {
            // The caller gets either both results or neither; *name is still null at this point.
            CoTaskMemFree(copy);
            return hr;
        }
    }
    *name = copy;
    return S_OK;
}
