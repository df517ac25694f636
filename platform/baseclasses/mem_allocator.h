// CMemAllocator: the standard memory allocator, whose samples are windows on one block of
// memory it allocates at Commit (see CBaseAllocator for the lifecycle). All methods are safe
// from any thread.
#pragma once

#include "platform/baseclasses/base_allocator.h"
#include "platform/com/com_ptr.h"

#include <memory>

class CMemAllocator final : public CBaseAllocator {
public:
    // A new allocator, referenced once by `allocator`.
    [[nodiscard]] static HRESULT CreateInstance(ComPtr<IMemAllocator>& allocator);
    // The creation function of a factory template: the non-delegating IUnknown of a new,
    // unreferenced allocator, or null with *phr = E_OUTOFMEMORY.
    static IUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* phr);

    CMemAllocator(LPCSTR objectName, LPUNKNOWN outer, HRESULT* phr);
    ~CMemAllocator() override;

private:
    // E_INVALIDARG for sizes beyond 32 bits. The buffer size plus prefix is rounded up to the
    // alignment; the granted buffer size excludes the prefix.
    HRESULT FitProperties(const ALLOCATOR_PROPERTIES& wanted,
                          ALLOCATOR_PROPERTIES& granted) override REQUIRES(mutex);
    // E_OUTOFMEMORY when the buffers cannot be allocated.
    HRESULT AllocateSamples() override REQUIRES(mutex);
    void FreeSamples() override REQUIRES(mutex);

    std::unique_ptr<BYTE[]> memory GUARDED_BY(mutex);
};
