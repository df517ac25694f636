/*
 * Serves reads from a byte vector in memory, of which only a settable leading part counts as
 * available. SyncRead copies from that part and Length reports it beside a separate total; each
 * returns a preset result instead while that is not S_OK.
 */
#include "platform/source/memory_async_reader.h"

#include <algorithm>
#include <cstring>

// The sizes come from the member, as the parameter has been moved from, so the member must be
// declared before them.
CMemoryAsyncReader::CMemoryAsyncReader(std::vector<BYTE> bytes)
    : data(std::move(bytes)), available(static_cast<LONGLONG>(data.size())),
      reportedTotal(static_cast<LONGLONG>(data.size())) {}

ComPtr<CMemoryAsyncReader> CMemoryAsyncReader::Create(std::vector<BYTE> data) {
    // The initial reference of the new object is adopted by the ComPtr.
    return ComPtr<CMemoryAsyncReader>::Attach(new CMemoryAsyncReader(std::move(data)));
}

STDMETHODIMP CMemoryAsyncReader::SyncRead(LONGLONG position, LONG length, BYTE* buffer) {
    ++syncReadCount;
    const HRESULT injected = syncReadResult;
    if (injected != S_OK) {
        return injected;
    }
    if (!buffer || length < 0 || position < 0) {
        return E_INVALIDARG;
    }
    const LONGLONG end = available;
    // With 10 bytes available, 4 asked for at 8 give 2 and S_FALSE; at 12 the -2 becomes 0.
    const LONGLONG count = std::clamp<LONGLONG>(end - position, 0, length);
    if (count > 0) {
        std::memcpy(buffer, data.data() + position, static_cast<std::size_t>(count));
    }
    return count == length ? S_OK : S_FALSE;
}

STDMETHODIMP CMemoryAsyncReader::Length(LONGLONG* total, LONGLONG* availableOut) {
    ++lengthCount;
    const HRESULT injected = lengthResult;
    if (injected != S_OK) {
        return injected;
    }
    if (!total || !availableOut) {
        return E_POINTER;
    }
    *total = reportedTotal;
    *availableOut = available;
    return S_OK;
}

void CMemoryAsyncReader::SetAvailable(LONGLONG bytes) {
    // Kept within the vector, because SyncRead bounds its copy by this value alone.
    available = std::clamp<LONGLONG>(bytes, 0, static_cast<LONGLONG>(data.size()));
}

void CMemoryAsyncReader::ResetCounts() {
    syncReadCount = 0;
    lengthCount = 0;
}
