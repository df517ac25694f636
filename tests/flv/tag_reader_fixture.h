// A tag reader over an in-memory source, with the worker hooks under the test's control.
#pragma once

#include "flv/flv_format.h"
#include "flv/flv_tag_reader.h"
#include "platform/source/memory_async_reader.h"

#include <atomic>
#include <vector>

class TestTagReader : public CFLVTagReader {
public:
    explicit TestTagReader(std::vector<BYTE> bytes)
        : source(CMemoryAsyncReader::Create(std::move(bytes))) {}

    // Opens the reader; call after adjusting `source` (available bytes, reported total).
    HRESULT Open() {
        HRESULT hr = E_FAIL;
        file = std::make_unique<CBaseSplitterFileEx>(source.Get(), hr, kFlvReaderCacheSize);
        return hr;
    }

    CBaseSplitterFileEx& File() { return *file; }
    void SetPrevTagSizeUnreliable(bool value) { prevTagSizeUnreliable = value; }

    ComPtr<CMemoryAsyncReader> source;
    std::atomic<bool> commandPending{false};
    std::atomic<bool> interruptible{false};
    std::atomic<int> pendingChecks{0};

protected:
    bool IsCommandPending() override {
        ++pendingChecks;
        return commandPending;
    }
    bool CanBeInterrupted() override { return interruptible; }
};
