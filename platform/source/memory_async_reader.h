// CMemoryAsyncReader: an IAsyncReader over bytes held in memory, for tests, fuzzing and
// benchmarks. The available part can be revealed step by step (a file still arriving), the
// reported total can be set apart from the data, Length and SyncRead can be made to fail,
// and calls are counted. Controls and counters may be used from any thread.
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/sdk/hresult.h"
#include "platform/source/sync_async_reader.h"

#include <atomic>
#include <vector>

class CMemoryAsyncReader final : public CSyncAsyncReader {
public:
    // The whole buffer is available and reported as the total length.
    static ComPtr<CMemoryAsyncReader> Create(std::vector<BYTE> data);

    STDMETHODIMP SyncRead(LONGLONG position, LONG length, BYTE* buffer) override;
    STDMETHODIMP Length(LONGLONG* total, LONGLONG* available) override;

    // Bytes that SyncRead can deliver and Length reports as available (clamped to the data).
    void SetAvailable(LONGLONG bytes);
    // The total Length reports; defaults to the size of the data.
    void SetReportedTotal(LONGLONG total) { reportedTotal = total; }
    // A failure result to return from every later call (S_OK restores normal service).
    void FailLength(HRESULT hr) { lengthResult = hr; }
    void FailSyncRead(HRESULT hr) { syncReadResult = hr; }

    ULONG SyncReadCount() const { return syncReadCount; }
    ULONG LengthCount() const { return lengthCount; }
    void ResetCounts();

    LONGLONG Size() const { return static_cast<LONGLONG>(data.size()); }

private:
    explicit CMemoryAsyncReader(std::vector<BYTE> bytes);
    ~CMemoryAsyncReader() override = default;

    const std::vector<BYTE> data;
    std::atomic<LONGLONG> available;
    std::atomic<LONGLONG> reportedTotal;
    std::atomic<HRESULT> lengthResult{S_OK};
    std::atomic<HRESULT> syncReadResult{S_OK};
    std::atomic<ULONG> syncReadCount{0};
    std::atomic<ULONG> lengthCount{0};
};
