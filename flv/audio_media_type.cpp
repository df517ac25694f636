#include "flv/audio_media_type.h"

#include "flv/flv_format.h"
#include "flv/mpeg_layer3_format.h"
#include "platform/sdk/formats.h"
#include "platform/sdk/media_guids.h"
#include "trace/trace.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The fixed rates of the sound formats whose SoundRate bits say nothing.
constexpr DWORD kNellymoser8kRate = 8000;
constexpr DWORD kNellymoser16kRate = 16000;
constexpr DWORD kG711Rate = 8000;
constexpr DWORD kSpeexRate = 16000;
constexpr DWORD kMp38kRate = 8000;
constexpr WORD kG711Bits = 8;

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

template <typename Format>
[[nodiscard]] bool SetFormat(CMediaType& type, const Format& format, const GUID& subtype) {
    if (!type.SetFormat(reinterpret_cast<const BYTE*>(&format), sizeof(format))) {
        return false;
    }
    type.subtype = subtype;
    return true;
}

// One type, or none when its block cannot be allocated.
template <typename Format>
StreamVerdict Offer(std::vector<CMediaType>& types, const Format& format, const GUID& subtype) {
    return SetFormat(types.front(), format, subtype) ? StreamVerdict::kOffered
                                                     : StreamVerdict::kOutOfMemory;
}

// Sample formats (PCM, G.711): Microsoft's WAVEFORMATEX rules for them, nBlockAlign = the
// bytes of one sample of every channel, nAvgBytesPerSec = nSamplesPerSec x nBlockAlign.
StreamVerdict OfferSamples(std::vector<CMediaType>& types, WAVEFORMATEX wfx, WORD formatTag,
                           const GUID& subtype) {
    wfx.wFormatTag = formatTag;
    wfx.nBlockAlign = static_cast<WORD>(wfx.nChannels * wfx.wBitsPerSample / 8);
    wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
    return Offer(types, wfx, subtype);
}

StreamVerdict OfferG711(std::vector<CMediaType>& types, WAVEFORMATEX wfx, WORD formatTag,
                        const GUID& subtype) {
    wfx.nSamplesPerSec = kG711Rate;
    wfx.wBitsPerSample = kG711Bits;
    return OfferSamples(types, wfx, formatTag, subtype);
}

// The first frame header, when there is one, describes the stream exactly: Layer III as the
// MPEGLAYER3WAVEFORMAT that MP3 decoders take and then as the bare WAVEFORMATEX, Layers I
// and II as MPEG1WAVEFORMAT. Without one, the tag header's values under the MP3 subtype.
StreamVerdict OfferMpegAudio(CBaseSplitterFileEx& file, WAVEFORMATEX wfx,
                             std::vector<CMediaType>& types) {
    MpegAudioHeader frame{};
    CMediaType exact;
    // MPEG 2.5 admitted: FLV's 11 kHz and 8 kHz MP3 is MPEG 2.5.
    if (!file.ReadMpegAudioHeader(frame, 4, true, &exact)) {
        wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
        return Offer(types, wfx, kSubtypeMp3);
    }
    if (frame.layer != 3) {
        types.front() = exact;
        return StreamVerdict::kOffered;
    }
    if (!SetFormat(types.front(), MpegLayer3Format(frame), kSubtypeMp3)) {
        return StreamVerdict::kOutOfMemory;
    }
    types.push_back(exact);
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

StreamVerdict BuildAudioMediaTypes(CBaseSplitterFileEx& file, const FlvAudioTagHeader& header,
                                   std::uint32_t dataSize, double audioDataRate,
                                   std::vector<CMediaType>& types) {
    types.assign(1, CMediaType{});
    CMediaType& type = types.front();
    type.majortype = MEDIATYPE_Audio;
    type.formattype = FORMAT_WaveFormatEx;
    WAVEFORMATEX wfx = HeaderWaveFormat(header);
    StreamVerdict verdict = StreamVerdict::kNotWanted;
    switch (header.soundFormat) {
    case kFlvSoundPcm:
    case kFlvSoundPcmLittleEndian:
        // Little-endian samples both: format 0 is in the writer's byte order, which FLV's
        // writers and readers take to be little endian.
        verdict = OfferSamples(types, wfx, WAVE_FORMAT_PCM, MEDIASUBTYPE_PCM);
        break;
    case kFlvSoundAdpcm:
        verdict = Offer(types, wfx, kSubtypeFlashAdpcm);
        break;
    case kFlvSoundMp38k:
        wfx.nSamplesPerSec = kMp38kRate;
        [[fallthrough]];
    case kFlvSoundMp3:
        verdict = OfferMpegAudio(file, wfx, types);
        break;
    case kFlvSoundNellymoser16k:
        wfx.nSamplesPerSec = kNellymoser16kRate;
        wfx.nChannels = 1;
        verdict = Offer(types, wfx, kSubtypeNellymoser);
        break;
    case kFlvSoundNellymoser8k:
        wfx.nSamplesPerSec = kNellymoser8kRate;
        [[fallthrough]];
    case kFlvSoundNellymoser:
        verdict = Offer(types, wfx, kSubtypeNellymoser);
        break;
    case kFlvSoundG711ALaw:
        verdict = OfferG711(types, wfx, WAVE_FORMAT_ALAW, kSubtypeALaw);
        break;
    case kFlvSoundG711MuLaw:
        verdict = OfferG711(types, wfx, WAVE_FORMAT_MULAW, kSubtypeMuLaw);
        break;
    case kFlvSoundSpeex:
        // FLV's Speex is always wide band (16 kHz) and mono, whatever the tag header says.
        wfx.wFormatTag = kWaveFormatSpeex;
        wfx.nSamplesPerSec = kSpeexRate;
        wfx.nChannels = 1;
        verdict = Offer(types, wfx, kSubtypeSpeex);
        break;
    case kFlvSoundAac:
        verdict = BuildAacType(file, dataSize, audioDataRate, type);
        break;
    default:
        // The reserved codes and the device-specific 15 name no format.
        VT_TRACE("audio at byte %lld: sound format %u is not supported",
                 static_cast<long long>(file.GetPos() - 1), unsigned{header.soundFormat});
        break;
    }
    if (verdict != StreamVerdict::kOffered) {
        types.clear();
    }
    return verdict;
}
