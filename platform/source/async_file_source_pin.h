// CAsyncFileSourcePin: the "Output" pin of the asynchronous file source. It offers the file
// as a MEDIATYPE_Stream byte stream and exposes IAsyncReader itself, forwarding every call
// to the reader of the loaded file.
//
// The pin serves a pulling peer (a parser's input pin asks it for IAsyncReader and reads on
// its own threads), so it neither needs IMemInputPin of the peer nor negotiates an allocator,
// and activation does nothing.
//
// While the pin is connected the reader cannot change (SetSource refuses), so SyncRead and
// Length go straight to it without a lock or a reference count: the peer reads in blocks of
// a few kilobytes, and every atomic operation per block costs it a measurable part of its
// time. A reader that served a connection is therefore never released while the pin lives:
// a call that began just before the disconnection may still be inside it. SetSource keeps
// it among the retired readers, which go with the pin.
#pragma once

#include "platform/baseclasses/base_pin.h"
#include "platform/com/com_ptr.h"
#include "platform/sdk/async_reader.h"
#include "platform/win32/mutex.h"

#include <atomic>
#include <vector>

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

    // Publish and withdraw the reader of the connection.
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;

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
    [[nodiscard]] HRESULT SetSource(IAsyncReader* newReader, const CMediaType& type);
    // The offered type; GUID_NULL major type before a file is loaded. Under the filter lock.
    const CMediaType& OfferedType() const {
        PinLock()->AssertHeld();
        return offered;
    }

private:
    // A reference to the current reader, or null.
    ComPtr<IAsyncReader> Reader() const;

    mutable Mutex readerLock; // never held across a call to the readers
    ComPtr<IAsyncReader> reader GUARDED_BY(readerLock);
    bool readerConnected GUARDED_BY(readerLock) = false; // `reader` has served a connection
    std::vector<ComPtr<IAsyncReader>> retired GUARDED_BY(readerLock);
    // `reader` while connected, else null.
    std::atomic<IAsyncReader*> connectedReader{nullptr};
    CMediaType offered GUARDED_BY(PinLock());
};
