// CAsyncFileSource: the asynchronous file source filter (CLSID_AsyncReader). IFileSourceFilter
// opens a file through CFileAsyncReader, and the one output pin, "Output", offers it to a
// pulling peer as a MEDIATYPE_Stream byte stream through IAsyncReader.
//
// The offered subtype is the one of the type given to Load; without one (or with a GUID_NULL
// subtype) it is the FLV stream subtype when the file starts with the FLV signature and
// GUID_NULL otherwise. A file that is still being written is loaded with LoadGrowing.
#pragma once

#include "platform/baseclasses/base_filter.h"
#include "platform/baseclasses/crit_sec.h"
#include "platform/com/com_ptr.h"
#include "platform/sdk/graph_interfaces.h"
#include "platform/source/async_file_source_pin.h"
#include "platform/source/file_async_reader.h"

#include <string>

class CAsyncFileSource final : public CBaseFilter, public IFileSourceFilter {
public:
    // The creation function of a factory template: the non-delegating IUnknown of a new,
    // unreferenced source, or null with *phr = E_OUTOFMEMORY.
    static IUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* phr);
    // A new source, referenced once by `source`.
    [[nodiscard]] static HRESULT Create(ComPtr<CAsyncFileSource>& source);

    DECLARE_IUNKNOWN
    // IID_IFileSourceFilter, the rest to CBaseFilter.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

    // IFileSourceFilter. Load opens a complete file; the failures of CFileAsyncReader::Create
    // (a missing file gives HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), E_INVALIDARG for a name
    // that is not well-formed UTF-16, VFW_E_ALREADY_CONNECTED while the pin is connected. A
    // failed Load keeps the file loaded before.
    STDMETHODIMP Load(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) override;
    // A task-memory copy of the name (CoTaskMemFree) and, when `type` is given, a copy of the
    // offered type (FreeMediaType). E_FAIL with a null name before a file is loaded.
    STDMETHODIMP GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) override;

    // Load for a file that is still being written and will have `expectedSize` bytes: the
    // reader reports that size as the total and the bytes written so far as available.
    [[nodiscard]] HRESULT LoadGrowing(LPCOLESTR fileName, LONGLONG expectedSize,
                                      const AM_MEDIA_TYPE* type = nullptr);

private:
    CAsyncFileSource(LPUNKNOWN outer, HRESULT* phr);
    ~CAsyncFileSource() override;

    [[nodiscard]] HRESULT LoadWith(LPCOLESTR fileName, const AM_MEDIA_TYPE* type,
                                   const FileAsyncReaderOptions& options);

    CCritSec filterLock;
    CAsyncFileSourcePin pin;
    std::basic_string<WCHAR> fileName GUARDED_BY(filterLock); // empty before a Load
};
