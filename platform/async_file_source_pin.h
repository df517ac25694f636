// CAsyncFileSourcePin: the "Output" pin of the asynchronous file source. It offers the file
// as a MEDIATYPE_Stream byte stream and exposes IAsyncReader itself, forwarding every call
// to the reader of the loaded file.
//
// The pin serves a pulling peer (a parser's input pin asks it for IAsyncReader and reads on
// its own threads), so it neither needs IMemInputPin of the peer nor negotiates an allocator,
// and activation does nothing.
#pragma once

#include "platform/async_reader.h"
#include "platform/base_pin.h"
#include "platform/com_ptr.h"

#include <mutex>

class CAsyncFileSourcePin final : public CBasePin, public IAsyncReader {
public:
    // `filter` owns the pin; `lock` is the filter's lock.
    CAsyncFileSourcePin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr);
    ~CAsyncFileSourcePin() override;

    DECLARE_IUNKNOWN
    // IID_IAsyncReader, the rest to CBasePin.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // MEDIATYPE_Stream with the offered subtype or GUID_NULL; nothing before a file is loaded.
    HRESULT CheckMediaType(const CMediaType* type) override;
    // The one offered type at position 0 once a file is loaded.
    HRESULT GetMediaType(int position, CMediaType* type) override;

    // End of stream reaches input pins only: E_UNEXPECTED.
    STDMETHODIMP EndOfStream() override;

    // IAsyncReader, from any thread; E_UNEXPECTED before a file is loaded. BeginFlush and
    // EndFlush carry the same signature in IPin and IAsyncReader, so one method serves both:
    // it is the reader's (the pin has no stream of its own to flush).
    STDMETHODIMP RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties,
                                  IMemAllocator** actual) override;
    STDMETHODIMP Request(IMediaSample* sample, DWORD_PTR user) override;
    STDMETHODIMP WaitForNext(DWORD timeout, IMediaSample** sample, DWORD_PTR* user) override;
    STDMETHODIMP SyncReadAligned(IMediaSample* sample) override;
    STDMETHODIMP SyncRead(LONGLONG position, LONG length, BYTE* buffer) override;
    STDMETHODIMP Length(LONGLONG* total, LONGLONG* available) override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    // Filter side, under the filter lock: replaces the reader and the offered type.
    // VFW_E_ALREADY_CONNECTED while connected (the peer reads the current file).
    HRESULT SetSource(IAsyncReader* newReader, const CMediaType& type);
    // The offered type; GUID_NULL major type before a file is loaded. Under the filter lock.
    const CMediaType& OfferedType() const { return offered; }

private:
    // A reference to the current reader, or null.
    ComPtr<IAsyncReader> Reader() const;

    mutable std::mutex readerLock; // guards reader; never held across a forwarded call
    ComPtr<IAsyncReader> reader;
    CMediaType offered; // guarded by the filter lock
};
