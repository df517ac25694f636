// The enhanced codecs that legacy FLV also carries (avc1, hvc1, mp4a, .mp3) get their media
// types from the legacy builders, run over the codec data rewritten in the legacy tag form:
// one set of rules for both headers.
#pragma once

#include "platform/source/memory_async_reader.h"
#include "reader/base_splitter_file_ex.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// A byte reader over a legacy tag body made of `header` and then `data`, standing after the
// body's sub-header byte, as the legacy builders expect.
class LegacyTagBridge {
public:
    LegacyTagBridge(std::span<const std::uint8_t> header, std::span<const std::uint8_t> data);

    // False when the reader could not be made (then no builder may run).
    bool Ready() const { return file != nullptr; }
    CBaseSplitterFileEx& File() { return *file; }
    // The body's size, the DataSize the builders take.
    std::uint32_t DataSize() const { return dataSize; }

private:
    ComPtr<CMemoryAsyncReader> source;
    std::unique_ptr<CBaseSplitterFileEx> file;
    std::uint32_t dataSize = 0;
};
