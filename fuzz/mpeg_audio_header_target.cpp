// MPEG audio frame headers read frame after frame through the splitter's byte reader, each
// with its media type, as discovery reads the first one of an MP3 stream.
//
// Input: byte 0 chooses the parse (bit 0: MPEG 2.5 admitted; bits 1-7: bytes scanned for a
// sync word beyond the one position tried), byte 1 the reader's cache size, then the bytes.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_targets.h"

#include "platform/source/memory_async_reader.h"
#include "reader/base_splitter_file_ex.h"

#include <array>
#include <vector>

namespace {

constexpr std::size_t kChoiceBytes = 2;
constexpr int kHeaderBytes = 4;
// The splitter's own window first; the small ones make every read cross a refill.
constexpr std::array<int, 4> kCacheSizes = {2048, 1, 3, 64};

} // namespace

int FuzzMpegAudioHeader(const std::uint8_t* data, std::size_t size) {
    if (size < kChoiceBytes) {
        return 0;
    }
    const bool allowMpeg25 = (data[0] & 0x01) != 0;
    const int scanLength = kHeaderBytes + (data[0] >> 1);
    const int cacheSize = kCacheSizes[data[1] % kCacheSizes.size()];
    const auto source = CMemoryAsyncReader::Create({data + kChoiceBytes, data + size});

    HRESULT hr = S_OK;
    CBaseSplitterFileEx file(source.Get(), hr, cacheSize);
    if (FAILED(hr)) {
        return 0;
    }
    // Every header found moves the reader on by at least its 4 bytes.
    while (file.GetRemaining() >= kHeaderBytes) {
        MpegAudioHeader header{};
        CMediaType type;
        const LONGLONG before = file.GetPos();
        if (!file.ReadMpegAudioHeader(header, scanLength, allowMpeg25, &type)) {
            break;
        }
        FuzzCheck(file.GetPos() >= before + kHeaderBytes, "a header is consumed");
        FuzzCheck(type.cbFormat == 0 || type.pbFormat != nullptr, "format block present");
        if (header.frameSize > kHeaderBytes) {
            file.Seek(file.GetPos() + header.frameSize - kHeaderBytes);
        }
    }
    return 0;
}
