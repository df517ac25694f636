// CMemoryStreamSource: a source filter whose one output pin offers a CMemoryAsyncReader as a
// MEDIATYPE_Stream byte stream, the way the asynchronous file source offers a file. The test
// keeps the reader, so it can reveal the stream step by step (a file still arriving) while
// the splitter reads it.
#pragma once

#include "platform/baseclasses/base_filter.h"
#include "platform/baseclasses/crit_sec.h"
#include "platform/com/com_ptr.h"
#include "platform/source/async_file_source_pin.h"
#include "platform/source/memory_async_reader.h"

class CMemoryStreamSource final : public CBaseFilter {
public:
    // A new source over `reader`, referenced once by `source`.
    static HRESULT Create(const ComPtr<CMemoryAsyncReader>& reader,
                          ComPtr<CMemoryStreamSource>& source);

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &pin : nullptr; }

private:
    explicit CMemoryStreamSource(HRESULT* phr);
    ~CMemoryStreamSource() override = default;

    CCritSec filterLock;
    CAsyncFileSourcePin pin;
};
