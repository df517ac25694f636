/*
 * Reads sample rate, channel count and bit rate from the start of a Dolby frame. The entry
 * function checks the sync word, picks the AC-3 or E-AC-3 reader by bsid and hands it one shared
 * bit reader. Each reader must consume the fields in stream order, since some are present only for
 * certain channel modes. Truncation is checked once, after all reads.
 */
#include "flv/dolby_frame_header.h"

#include "flv/span_bit_reader.h"

namespace {

constexpr std::uint32_t kSyncWord = 0x0B77;
constexpr std::uint32_t kMaxAc3Bsid = 10;
constexpr std::uint32_t kMinEac3Bsid = 11;
constexpr std::uint32_t kMaxEac3Bsid = 16;
constexpr std::uint32_t kSampleRates[] = {48000, 44100, 32000};
// fscod2 of E-AC-3, the half rates.
constexpr std::uint32_t kHalfSampleRates[] = {24000, 22050, 16000};
// Table 5.18: full-bandwidth channels by acmod.
constexpr std::uint16_t kChannelsByAcmod[] = {2, 1, 2, 3, 3, 4, 4, 5};
// Table 5.18: kbit/s by frmsizecod / 2.
constexpr std::uint32_t kAc3BitRates[] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                          192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr std::uint32_t kBlocksByCode[] = {1, 2, 3, 6};
constexpr std::uint32_t kSamplesPerBlock = 256;

std::optional<DolbyFrameInfo> ReadAc3(SpanBitReader& bits, std::uint32_t fscod,
                                      std::uint32_t frmsizecod) {
    // Sample rate code 3 and size codes from 38 up have no table entry. Two neighbouring size
    // codes share a bit rate: 28 and 29 both give entry 14, 384 kbit/s.
    if (fscod >= 3 || frmsizecod / 2 >= std::size(kAc3BitRates)) {
        return std::nullopt;
    }
    bits.Skip(5 + 3); // bsid, bsmod
    const std::uint32_t acmod = bits.Bits(3);
    if ((acmod & 1) != 0 && acmod != 1) {
        bits.Skip(2); // cmixlev
    }
    if ((acmod & 4) != 0) {
        bits.Skip(2); // surmixlev
    }
    if (acmod == 2) {
        bits.Skip(2); // dsurmod
    }
    DolbyFrameInfo info;
    // The LFE bit comes right after the optional fields, so a wrong skip above would misread it.
    // Mode 7 with LFE gives 5 + 1 = 6 channels.
    info.channels = static_cast<std::uint16_t>(kChannelsByAcmod[acmod] + bits.Bit());
    info.sampleRate = kSampleRates[fscod];
    info.bitRate = kAc3BitRates[frmsizecod / 2] * 1000;
    return info;
}

std::optional<DolbyFrameInfo> ReadEac3(SpanBitReader& bits) {
    bits.Skip(2 + 3); // strmtyp, substreamid
    const std::uint32_t frameBytes = (bits.Bits(11) + 1) * 2;
    const std::uint32_t fscod = bits.Bits(2);
    std::uint32_t blocks = 6;
    DolbyFrameInfo info;
    info.enhanced = true;
    // The half rates carry no block count code; such frames keep the six blocks set above.
    if (fscod == 3) {
        const std::uint32_t fscod2 = bits.Bits(2);
        if (fscod2 == 3) {
            return std::nullopt;
        }
        info.sampleRate = kHalfSampleRates[fscod2];
    } else {
        blocks = kBlocksByCode[bits.Bits(2)];
        info.sampleRate = kSampleRates[fscod];
    }
    const std::uint32_t acmod = bits.Bits(3);
    info.channels = static_cast<std::uint16_t>(kChannelsByAcmod[acmod] + bits.Bit());
    // A 1536-byte frame of six blocks at 48000 Hz gives 1536 * 8 * 48000 / 1536 = 384000 bits per
    // second.
    info.bitRate = static_cast<std::uint32_t>(std::uint64_t{frameBytes} * 8 * info.sampleRate /
                                              (blocks * kSamplesPerBlock));
    return info;
}

} // namespace

std::optional<DolbyFrameInfo> ReadDolbyFrameHeader(std::span<const std::uint8_t> frame) {
    // bsid sits at the same place in both forms: byte 5, top five bits.
    if (frame.size() < 6) {
        return std::nullopt;
    }
    SpanBitReader bits(frame);
    if (bits.Bits(16) != kSyncWord) {
        return std::nullopt;
    }
    const std::uint32_t bsid = frame[5] >> 3;
    std::optional<DolbyFrameInfo> info;
    if (bsid <= kMaxAc3Bsid) {
        bits.Skip(16); // crc1
        // Read in its own statement because C++ does not fix the order in which call arguments are
        // evaluated.
        const std::uint32_t fscod = bits.Bits(2);
        info = ReadAc3(bits, fscod, bits.Bits(6));
    } else if (bsid >= kMinEac3Bsid && bsid <= kMaxEac3Bsid) {
        info = ReadEac3(bits);
    }
    if (bits.Overrun()) {
        return std::nullopt;
    }
    return info;
}
