/*
 * Finds an MPEG audio frame header in the reader's bit stream, decodes it and derives frame size,
 * duration and byte rate, optionally describing the stream as a media type. ReadMpegAudioHeader
 * drives the helpers in a fixed order: find the sync, read the fields, reject reserved codes,
 * convert the layer code, then use the tables. The rejection must precede the lookups because it
 * keeps the indexes in range and the sampling rate non-zero. The helpers share no state beyond the
 * reader's position and the header passed along.
 */
#include "reader/base_splitter_file_ex.h"

#include "platform/sdk/com_memory.h"
#include "platform/sdk/formats.h"
#include "platform/sdk/media_guids.h"
#include "platform/sdk/reference_time_units.h"

#include <cstring>

namespace {

// kbit/s by bit-rate index (ISO/IEC 11172-3 2.4.2.3, ISO/IEC 13818-3 2.4.2.3); index 15 is
// rejected before the tables are used.
constexpr int kBitrates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG-1 Layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG-1 Layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG-1 Layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG-2/2.5 Layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // MPEG-2/2.5 II, III
};

// Indexed by the raw versionId, then by samplingRateIndex.
constexpr int kSamplingRates[4][3] = {
    {11025, 12000, 8000},  // MPEG 2.5
    {0, 0, 0},             // reserved
    {22050, 24000, 16000}, // MPEG-2
    {44100, 48000, 32000}, // MPEG-1
};

// Picks the row of kBitrates. Expects the converted layer number, not the header's code: MPEG-2
// Layer III gives row 4.
int BitrateColumn(int version, int layer) {
    if (version == kMpegVersion1) {
        return layer - 1;
    }
    return layer == 1 ? 3 : 4;
}

[[nodiscard]] bool FindSync(CBaseSplitterFile& file, int scanLength, bool allowMpeg25) {
    // The twelfth bit is the high bit of versionId, so requiring it set excludes MPEG 2.5, whose
    // versionId is 0.
    const int syncBits = allowMpeg25 ? 11 : 12;
    const ULONGLONG syncMask = (1ULL << syncBits) - 1;
    // Each candidate needs four bytes left in the scan, so a scanLength of 10 tries seven
    // positions.
    for (; scanLength >= 4; --scanLength) {
        // Peeking leaves the sync word unread for ReadFields. At the end of data BitRead gives 0,
        // which never matches.
        if (file.BitRead(syncBits, true) == syncMask) {
            return true;
        }
        file.BitRead(8);
    }
    return false;
}

// The widths add up to 32 bits and the calls must stay in bitstream order, since each one consumes
// its field.
void ReadFields(CBaseSplitterFile& file, MpegAudioHeader& h) {
    h.syncword = static_cast<WORD>(file.BitRead(11));
    h.versionId = static_cast<WORD>(file.BitRead(2));
    h.layer = static_cast<WORD>(file.BitRead(2));
    h.protectionBit = static_cast<WORD>(file.BitRead(1));
    h.bitrateIndex = static_cast<WORD>(file.BitRead(4));
    h.samplingRateIndex = static_cast<WORD>(file.BitRead(2));
    h.paddingBit = static_cast<WORD>(file.BitRead(1));
    h.privateBit = static_cast<WORD>(file.BitRead(1));
    h.channelMode = static_cast<WORD>(file.BitRead(2));
    h.modeExtension = static_cast<WORD>(file.BitRead(2));
    h.rightsBit = static_cast<WORD>(file.BitRead(1));
    h.homeBit = static_cast<WORD>(file.BitRead(1));
    h.emphasis = static_cast<WORD>(file.BitRead(2));
}

// Tests the layer as coded, so it must run before the caller converts it.
bool IsReserved(const MpegAudioHeader& h) {
    return h.versionId == kMpegVersionReserved || h.layer == 0 || h.samplingRateIndex == 3 ||
           h.bitrateIndex == 15 || h.emphasis == 2;
}

WAVEFORMATEX CommonWaveFormat(const MpegAudioHeader& h, WORD formatTag) {
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = formatTag;
    wfx.nChannels = h.channelMode == kMpegSingleChannel ? 1 : 2;
    wfx.nSamplesPerSec = static_cast<DWORD>(h.samplingRate);
    wfx.nAvgBytesPerSec = static_cast<DWORD>(h.bytesPerSecond);
    wfx.nBlockAlign = static_cast<WORD>(h.frameSize);
    wfx.wBitsPerSample = 0;
    return wfx;
}

MPEG1WAVEFORMAT Mpeg1WaveFormat(const MpegAudioHeader& h, int bitrate) {
    MPEG1WAVEFORMAT f{};
    f.wfx = CommonWaveFormat(h, WAVE_FORMAT_MPEG);
    f.wfx.cbSize = sizeof(MPEG1WAVEFORMAT) - sizeof(WAVEFORMATEX);
    // The layer, mode and mode extension become single-bit flags: Layer II gives 2, channel mode 3
    // gives 8.
    f.fwHeadLayer = static_cast<WORD>(1u << (h.layer - 1));
    f.dwHeadBitrate = static_cast<DWORD>(bitrate);
    f.fwHeadMode = static_cast<WORD>(1u << h.channelMode);
    f.fwHeadModeExt = static_cast<WORD>(1u << h.modeExtension);
    f.wHeadEmphasis = static_cast<WORD>(h.emphasis + 1);
    f.fwHeadFlags =
        static_cast<WORD>((h.privateBit ? 1 : 0) | (h.rightsBit ? 2 : 0) | (h.homeBit ? 4 : 0) |
                          (h.protectionBit == 0 ? 8 : 0) | (h.versionId == kMpegVersion1 ? 16 : 0));
    return f;
}

// Fills the type's audio fields; false (type untouched) when the block cannot be allocated.
[[nodiscard]] bool FillMediaType(CMediaType& type, const MpegAudioHeader& h, int bitrate) {
    // Sized for the larger of the two formats; Layer III fills only the front.
    BYTE bytes[sizeof(MPEG1WAVEFORMAT)];
    ULONG size = 0;
    WORD formatTag = 0;
    if (h.layer == 3) {
        const WAVEFORMATEX wfx = CommonWaveFormat(h, WAVE_FORMAT_MPEGLAYER3);
        std::memcpy(bytes, &wfx, sizeof(wfx));
        size = sizeof(wfx);
        formatTag = WAVE_FORMAT_MPEGLAYER3;
    } else {
        const MPEG1WAVEFORMAT f = Mpeg1WaveFormat(h, bitrate);
        std::memcpy(bytes, &f, sizeof(f));
        size = sizeof(f);
        formatTag = WAVE_FORMAT_MPEG;
    }
    // Allocated before the type is changed, so a failure leaves its old format intact.
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(size));
    if (!block) {
        return false;
    }
    std::memcpy(block, bytes, size);
    type.ResetFormatBuffer();
    type.pbFormat = block;
    type.cbFormat = size;
    type.majortype = MEDIATYPE_Audio;
    type.subtype = FourccGuid(formatTag);
    type.formattype = FORMAT_WaveFormatEx;
    return true;
}

} // namespace

bool CBaseSplitterFileEx::ReadMpegAudioHeader(MpegAudioHeader& header, int scanLength,
                                              bool allowMpeg25, CMediaType* type) {
    header = MpegAudioHeader{};
    if (!FindSync(*this, scanLength, allowMpeg25)) {
        return false;
    }

    MpegAudioHeader h{};
    ReadFields(*this, h);
    // Callers see the raw fields even when the header is rejected below.
    header = h;
    if (IsReserved(h)) {
        return false;
    }
    h.layer = static_cast<WORD>(4 - h.layer);

    const int bitrate = 1000 * kBitrates[BitrateColumn(h.versionId, h.layer)][h.bitrateIndex];
    // Bit-rate index 0 states no rate, so no frame size could be computed.
    if (bitrate == 0) {
        return false;
    }
    h.samplingRate = kSamplingRates[h.versionId][h.samplingRateIndex];

    const bool lowRateLayer3 = h.layer == 3 && h.versionId != kMpegVersion1;
    if (h.layer == 1) {
        h.frameSize = (12 * bitrate / h.samplingRate + h.paddingBit) * 4;
    } else {
        // 128 kbit/s MPEG-1 Layer III at 44100 Hz gives 417 bytes, 418 padded.
        h.frameSize = (lowRateLayer3 ? 72 : 144) * bitrate / h.samplingRate + h.paddingBit;
    }
    const int samples = h.layer == 1 ? 384 : (lowRateLayer3 ? 576 : 1152);
    // Widened before multiplying, because the product exceeds 32 bits.
    h.frameDuration = static_cast<LONGLONG>(samples) * kReferenceTimePerSecond / h.samplingRate;
    h.bytesPerSecond = bitrate / 8;
    header = h;

    if (!type) {
        return true;
    }
    return FillMediaType(*type, h, bitrate);
}
