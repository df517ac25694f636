#include "flv/audio_media_type.h"

#include "flv/flv_format.h"
#include "platform/sdk/formats.h"
#include "platform/sdk/media_guids.h"
#include "trace/trace.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr std::uint32_t kNellymoser8kRate = 8000;

// ISO/IEC 14496-3 1.6.3.4 (sampling frequency index) and 1.6.3.5 (channel configuration).
constexpr DWORD kAacSamplingRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                       22050, 16000, 12000, 11025, 8000,  7350};
constexpr WORD kAacChannels[] = {0, 1, 2, 3, 4, 5, 6, 8};
constexpr std::uint32_t kMaxAacSamplingIndex = 12;
constexpr std::uint32_t kMaxAacChannelConfig = 7;

WAVEFORMATEX HeaderWaveFormat(const FlvAudioTagHeader& header) {
    WAVEFORMATEX wfx{};
    wfx.nSamplesPerSec = (44100u << header.soundRate) / 8;
    wfx.wBitsPerSample = static_cast<WORD>(8 * (header.soundSize + 1));
    wfx.nChannels = static_cast<WORD>(header.soundType + 1);
    return wfx;
}

[[nodiscard]] bool SetWaveFormat(CMediaType& type, const WAVEFORMATEX& wfx, const GUID& subtype) {
    if (!type.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof(wfx))) {
        return false;
    }
    type.subtype = subtype;
    return true;
}

StreamVerdict BuildMp3Type(CBaseSplitterFileEx& file, WAVEFORMATEX wfx, CMediaType& type) {
    wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    if (!SetWaveFormat(type, wfx, kSubtypeMp3)) {
        return StreamVerdict::kOutOfMemory;
    }
    // The first frame header, when there is one, describes the stream exactly.
    MpegAudioHeader frame{};
    CMediaType exact;
    if (file.ReadMpegAudioHeader(frame, 4, false, &exact)) {
        type = exact;
    }
    return StreamVerdict::kOffered;
}

// ISO/IEC 14496-3 1.6.2.1 AudioSpecificConfig, kept byte for byte after the WAVEFORMATEX.
StreamVerdict BuildAacType(CBaseSplitterFileEx& file, std::uint32_t dataSize, double audioDataRate,
                           CMediaType& type) {
    if (dataSize - kFlvMediaSubHeaderSize < kFlvAacPacketHeaderSize) {
        return StreamVerdict::kWantedAgain;
    }
    if (file.BitRead(8) != kFlvAacSequenceHeader) {
        return StreamVerdict::kWantedAgain;
    }
    const LONGLONG configStart = file.GetPos();
    const std::uint32_t configSize = dataSize - kFlvMediaSubHeaderSize - kFlvAacPacketHeaderSize;
    if (configSize <= 1) {
        VT_TRACE("AAC sequence header at byte %lld holds %u config bytes, 2 are needed",
                 static_cast<long long>(configStart), configSize);
        return StreamVerdict::kNotWanted;
    }
    file.BitRead(5); // audio object type
    const auto samplingIndex = static_cast<std::uint32_t>(file.BitRead(4));
    const auto channelConfig = static_cast<std::uint32_t>(file.BitRead(4));
    if (samplingIndex > kMaxAacSamplingIndex || channelConfig > kMaxAacChannelConfig) {
        VT_TRACE("AAC config at byte %lld: sampling frequency index %u, channel configuration "
                 "%u; out of range",
                 static_cast<long long>(configStart), samplingIndex, channelConfig);
        return StreamVerdict::kNotWanted;
    }

    WAVEFORMATEX wfx{};
    wfx.wFormatTag = kWaveFormatAac;
    wfx.nSamplesPerSec = kAacSamplingRates[samplingIndex];
    wfx.nChannels = kAacChannels[channelConfig];
    wfx.wBitsPerSample = 16;
    if (audioDataRate > 1.0) {
        wfx.nAvgBytesPerSec = static_cast<DWORD>(audioDataRate) * 1000 / 8;
    }
    // A config cut short by the end of the data keeps what is there, so that a tag's claimed
    // size allocates nothing the file lacks; cbSize counts what the block holds, which it
    // bounds.
    file.Seek(configStart);
    const auto kept = static_cast<WORD>(
        std::min<LONGLONG>({configSize, file.GetRemaining(), std::numeric_limits<WORD>::max()}));
    wfx.cbSize = kept;
    BYTE* block = type.AllocFormatBuffer(sizeof(wfx) + kept);
    if (!block) {
        return StreamVerdict::kOutOfMemory;
    }
    std::memcpy(block, &wfx, sizeof(wfx));
    // Bytes a failing read leaves out stay zero, as the block was allocated.
    static_cast<void>(file.ByteRead(block + sizeof(wfx), kept));
    type.subtype = kSubtypeAac;
    return StreamVerdict::kOffered;
}

} // namespace

StreamVerdict BuildAudioMediaType(CBaseSplitterFileEx& file, const FlvAudioTagHeader& header,
                                  std::uint32_t dataSize, double audioDataRate, CMediaType& type) {
    type.majortype = MEDIATYPE_Audio;
    type.formattype = FORMAT_WaveFormatEx;
    WAVEFORMATEX wfx = HeaderWaveFormat(header);
    switch (header.soundFormat) {
    case kFlvSoundPcm:
        wfx.wFormatTag = WAVE_FORMAT_PCM;
        return SetWaveFormat(type, wfx, MEDIASUBTYPE_PCM) ? StreamVerdict::kOffered
                                                          : StreamVerdict::kOutOfMemory;
    case kFlvSoundAdpcm:
        return SetWaveFormat(type, wfx, kSubtypeFlashAdpcm) ? StreamVerdict::kOffered
                                                            : StreamVerdict::kOutOfMemory;
    case kFlvSoundMp3:
        return BuildMp3Type(file, wfx, type);
    case kFlvSoundNellymoser8k:
        wfx.nSamplesPerSec = kNellymoser8kRate;
        [[fallthrough]];
    case kFlvSoundNellymoser:
        return SetWaveFormat(type, wfx, kSubtypeNellymoser) ? StreamVerdict::kOffered
                                                            : StreamVerdict::kOutOfMemory;
    case kFlvSoundAac:
        return BuildAacType(file, dataSize, audioDataRate, type);
    default:
        // Linear PCM little endian, Nellymoser 16 kHz, G.711, Speex and the reserved codes.
        VT_TRACE("audio at byte %lld: sound format %u is not supported",
                 static_cast<long long>(file.GetPos() - 1), unsigned{header.soundFormat});
        type.majortype = GUID_NULL;
        type.formattype = GUID_NULL;
        return StreamVerdict::kNotWanted;
    }
}
