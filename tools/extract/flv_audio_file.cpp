/*
 * Builds the bytes of an audio-only FLV file in memory and keeps no state between calls. The file
 * header comes first, then one tag for each payload, carrying the sound header byte derived from
 * the stream's media type. Only Nellymoser and Speex yield that byte, so it has to be obtained
 * before tags can be made.
 */
#include "tools/extract/flv_audio_file.h"

#include "flv/flv_format.h"
#include "platform/sdk/formats.h"
#include "platform/sdk/media_guids.h"

#include <cstring>

namespace {

constexpr std::uint32_t kMaxTagDataSize = 0xFFFFFF;
constexpr std::uint8_t kSoundSize16Bit = 1;

// SoundRate, SoundSize and SoundType in the low four bits of the sub-header.
std::uint8_t SoundHeader(std::uint8_t soundFormat, std::uint8_t rateCode, std::uint16_t channels) {
    // Format 6 with rate code 1 in mono gives 0x60 | 0x04 | 0x02 = 0x66. A channel count other
    // than 2 is stated as mono.
    return static_cast<std::uint8_t>(soundFormat << 4 | rateCode << 2 | kSoundSize16Bit << 1 |
                                     (channels == 2 ? 1 : 0));
}

// FLV's SoundRate codes: 5.5, 11, 22 and 44 kHz.
std::optional<std::uint8_t> RateCode(std::uint32_t samplesPerSec) {
    constexpr std::uint32_t kRates[] = {5512, 11025, 22050, 44100};
    for (std::uint8_t code = 0; code < 4; ++code) {
        // Only exact rates match: 22050 gives 2, 48000 gives nothing.
        if (kRates[code] == samplesPerSec) {
            return code;
        }
    }
    return std::nullopt;
}

std::optional<std::uint8_t> NellymoserHeader(const WAVEFORMATEX& wave) {
    // 16 and 8 kHz have sound formats of their own and no entry in RateCode's table, so they are
    // settled first, with rate code 0.
    if (wave.nSamplesPerSec == 16000) {
        return SoundHeader(kFlvSoundNellymoser16k, 0, 1);
    }
    if (wave.nSamplesPerSec == 8000) {
        return SoundHeader(kFlvSoundNellymoser8k, 0, wave.nChannels);
    }
    const std::optional<std::uint8_t> rate = RateCode(wave.nSamplesPerSec);
    if (!rate) {
        return std::nullopt;
    }
    return SoundHeader(kFlvSoundNellymoser, *rate, wave.nChannels);
}

void PutU24(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    PutU24(out, v);
}

} // namespace

std::array<std::uint8_t, kFlvAudioFileHeaderSize> FlvAudioFileHeader() {
    // The three zeros before the header size are the upper bytes of its big-endian 32-bit field.
    return {'F', 'L', 'V', kFlvVersion, kFlvHeaderFlagAudio, 0, 0, 0, kFlvHeaderSize, 0, 0, 0, 0};
}

std::optional<std::uint8_t> FlvSoundHeaderOf(const CMediaType& type) {
    WAVEFORMATEX wave{};
    // Size and pointer are checked before the copy, which reads a whole WAVEFORMATEX.
    if (type.formattype != FORMAT_WaveFormatEx || type.cbFormat < sizeof wave || !type.pbFormat) {
        return std::nullopt;
    }
    std::memcpy(&wave, type.pbFormat, sizeof wave);
    if (type.subtype == kSubtypeNellymoser) {
        return NellymoserHeader(wave);
    }
    if (type.subtype == kSubtypeSpeex) {
        return SoundHeader(kFlvSoundSpeex, 0, 1); // always 16 kHz mono, as FLV says
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> FlvAudioTag(std::uint8_t soundHeader, std::uint32_t timeMs,
                                                     std::span<const std::uint8_t> payload) {
    // The `>=` leaves room for the sub-header byte: a payload of 0xFFFFFE bytes gives the largest
    // size, 0xFFFFFF.
    if (payload.size() >= kMaxTagDataSize) {
        return std::nullopt;
    }
    const auto dataSize = static_cast<std::uint32_t>(payload.size() + kFlvMediaSubHeaderSize);
    std::vector<std::uint8_t> tag;
    tag.reserve(kFlvRecordHeaderSize + dataSize);
    tag.push_back(kFlvTagAudio);
    PutU24(tag, dataSize);
    // The time is split: 0x01234567 goes out as 23 45 67 and then 01.
    PutU24(tag, timeMs & 0xFFFFFF);
    tag.push_back(static_cast<std::uint8_t>(timeMs >> 24));
    PutU24(tag, 0); // StreamID
    tag.push_back(soundHeader);
    tag.insert(tag.end(), payload.begin(), payload.end());
    // Counts the tag header and the data, but not these four bytes.
    PutU32(tag, kFlvTagHeaderSize + dataSize);
    return tag;
}
