/*
 * Joins both spans into one in-memory body and leaves a reader standing one byte into it.
 */
#include "flv/legacy_tag_bridge.h"

#include "flv/flv_format.h"

LegacyTagBridge::LegacyTagBridge(std::span<const std::uint8_t> header,
                                 std::span<const std::uint8_t> data) {
    std::vector<BYTE> body(header.begin(), header.end());
    body.insert(body.end(), data.begin(), data.end());
    // Taken before `body` is moved from below; the count includes the sub-header byte.
    dataSize = static_cast<std::uint32_t>(body.size());
    source = CMemoryAsyncReader::Create(std::move(body));
    HRESULT hr = E_FAIL;
    auto reader = std::make_unique<CBaseSplitterFileEx>(source.Get(), hr, kFlvReaderCacheSize);
    // On failure `file` stays null, so Ready() returns false.
    if (SUCCEEDED(hr)) {
        reader->BitRead(8); // the sub-header byte
        file = std::move(reader);
    }
}
