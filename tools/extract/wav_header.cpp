/*
 * Builds a WAVE header in memory, field by field in file order, after checking that each derived
 * value fits its field. LittleEndianOut has no bounds check, so the writes in WavHeader must add
 * up to exactly kWavHeaderSize: 12 bytes for RIFF, 24 for the format chunk and 8 for the data
 * chunk header.
 */
#include "tools/extract/wav_header.h"

#include <limits>

namespace {

constexpr std::uint32_t kFmtChunkSize = 16;

class LittleEndianOut {
public:
    explicit LittleEndianOut(std::array<std::uint8_t, kWavHeaderSize>& bytes) : bytes(bytes) {}
    // A four-letter literal has five chars; the closing zero is not written.
    void Tag(const char (&fourcc)[5]) {
        for (int i = 0; i < 4; ++i) {
            bytes[at++] = static_cast<std::uint8_t>(fourcc[i]);
        }
    }
    void U16(std::uint32_t v) { Put(v, 2); }
    void U32(std::uint32_t v) { Put(v, 4); }

private:
    // Lowest byte first: 44100 (0xAC44) with count 2 gives 44 AC.
    void Put(std::uint32_t v, int count) {
        for (int i = 0; i < count; ++i) {
            bytes[at++] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    }
    std::array<std::uint8_t, kWavHeaderSize>& bytes;
    std::size_t at = 0;
};

} // namespace

std::optional<std::array<std::uint8_t, kWavHeaderSize>> WavHeader(const PcmFormat& format,
                                                                  std::uint64_t dataBytes) {
    // Leaves room for the 36 header bytes and one padding byte that the RIFF size adds.
    constexpr std::uint64_t kMaxData = std::numeric_limits<std::uint32_t>::max() - 37;
    if (dataBytes > kMaxData || format.channels == 0 || format.sampleRate == 0 ||
        format.bitsPerSample == 0 || format.bitsPerSample % 8 != 0) {
        return std::nullopt;
    }
    // 64-bit arithmetic keeps the products exact for the checks below: 2 channels of 16 bits at
    // 44100 Hz give 4 and 176400.
    const std::uint64_t blockAlign = std::uint64_t{format.channels} * format.bitsPerSample / 8;
    const std::uint64_t byteRate = blockAlign * format.sampleRate;
    if (blockAlign > std::numeric_limits<std::uint16_t>::max() ||
        byteRate > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    std::array<std::uint8_t, kWavHeaderSize> bytes{};
    LittleEndianOut out(bytes);
    out.Tag("RIFF");
    // Counts all that follows this field, padding included; the data chunk's own size leaves the
    // padding out.
    out.U32(static_cast<std::uint32_t>(36 + dataBytes + WavPadding(dataBytes)));
    out.Tag("WAVE");
    out.Tag("fmt ");
    out.U32(kFmtChunkSize);
    out.U16(format.formatTag);
    out.U16(format.channels);
    out.U32(format.sampleRate);
    out.U32(static_cast<std::uint32_t>(byteRate));
    out.U16(static_cast<std::uint32_t>(blockAlign));
    out.U16(format.bitsPerSample);
    out.Tag("data");
    out.U32(static_cast<std::uint32_t>(dataBytes));
    return bytes;
}
