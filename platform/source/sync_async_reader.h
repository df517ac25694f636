// CSyncAsyncReader: the COM identity and the unsupported part of an IAsyncReader that serves
// only synchronous, unaligned reads (SyncRead and Length), shared by the byte sources.
#pragma once

#include "platform/com/simple_com_object.h"
#include "platform/sdk/async_reader.h"

class CSyncAsyncReader : public CSimpleComObject<IAsyncReader, IID_IAsyncReader> {
public:
    STDMETHODIMP RequestAllocator(IMemAllocator*, ALLOCATOR_PROPERTIES*,
                                  IMemAllocator** actual) override;
    STDMETHODIMP Request(IMediaSample*, DWORD_PTR) override { return E_NOTIMPL; }
    STDMETHODIMP WaitForNext(DWORD, IMediaSample** sample, DWORD_PTR* user) override;
    STDMETHODIMP SyncReadAligned(IMediaSample*) override { return E_NOTIMPL; }
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }

protected:
    CSyncAsyncReader() = default;
    // Destroyed by Release only.
    ~CSyncAsyncReader() override = default;
};
