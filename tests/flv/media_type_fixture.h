// Runs a media type builder over one tag's data held in memory.
#pragma once

#include "flv/flv_format.h"
#include "platform/source/memory_async_reader.h"
#include "reader/base_splitter_file_ex.h"
#include "tests/support/byte_writer.h"

#include <cstring>
#include <memory>

struct TagDataReader {
    explicit TagDataReader(const flvtest::Bytes& data) : source(CMemoryAsyncReader::Create(data)) {
        HRESULT hr = E_FAIL;
        file = std::make_unique<CBaseSplitterFileEx>(source.Get(), hr, kFlvReaderCacheSize);
        file->BitRead(8); // the sub-header byte, read by the caller of a builder
    }
    ComPtr<CMemoryAsyncReader> source;
    std::unique_ptr<CBaseSplitterFileEx> file;
};

template <typename Format>
Format FormatOf(const CMediaType& type) {
    Format f{};
    std::memcpy(&f, type.pbFormat, std::min<std::size_t>(sizeof(f), type.cbFormat));
    return f;
}
