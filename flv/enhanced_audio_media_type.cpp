/*
 * Builds the DirectShow media types for enhanced FLV audio tracks, chosen by FourCC. Opus and FLAC
 * are described by their SequenceStart and Dolby by its first frame, and all three end in one
 * helper that lays out the format block. AAC and MP3 are instead wrapped as older-style tags and
 * passed to the existing audio builder. The verdict tells the caller whether to offer a pin, try a
 * later tag or give the track up.
 */
#include "flv/enhanced_audio_media_type.h"

#include "flv/audio_media_type.h"
#include "flv/dolby_frame_header.h"
#include "flv/enhanced_flv_format.h"
#include "flv/legacy_tag_bridge.h"
#include "flv/span_bit_reader.h"
#include "platform/sdk/enhanced_media_ids.h"
#include "platform/sdk/media_guids.h"
#include "trace/trace.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr std::uint32_t kOpusRate = 48000; // Opus always decodes at 48 kHz (RFC 7845 5.1)
constexpr std::string_view kOpusHeadMagic = "OpusHead";
constexpr std::size_t kOpusHeadMinSize = 19;
constexpr std::size_t kOpusHeadChannelsAt = 9;
constexpr std::uint16_t kOpusDefaultChannels = 2;
constexpr std::string_view kFlacMarker = "fLaC";
constexpr std::size_t kFlacStreamInfoSize = 34;
constexpr std::size_t kFlacBlockHeaderSize = 4;
constexpr std::uint8_t kFlacLastStreamInfo = 0x80; // last-block flag, type 0 STREAMINFO

bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view text) {
    return bytes.size() >= text.size() && std::equal(text.begin(), text.end(), bytes.begin());
}

// The WAVEFORMATEX (or, with a speaker mask, WAVEFORMATEXTENSIBLE) and `tail` after it.
StreamVerdict OfferWave(CMediaType& type, WAVEFORMATEX wfx, const GUID& subtype,
                        const std::optional<ChannelLayout>& layout,
                        std::span<const std::uint8_t> tail) {
    const bool extensible = layout && layout->speakerMask && layout->channels == wfx.nChannels;
    const std::size_t head = extensible ? sizeof(WaveFormatExtensibleLayout) : sizeof(wfx);
    wfx.cbSize = static_cast<WORD>(head - sizeof(wfx) + tail.size());
    BYTE* block = type.AllocFormatBuffer(static_cast<ULONG>(head + tail.size()));
    if (!block) {
        return StreamVerdict::kOutOfMemory;
    }
    if (extensible) {
        WaveFormatExtensibleLayout ext{};
        ext.Format = wfx;
        // The extensible tag replaces the codec's own format tag, and SubFormat then identifies
        // the codec.
        ext.Format.wFormatTag = kWaveFormatExtensible;
        ext.wValidBitsPerSample = wfx.wBitsPerSample;
        ext.dwChannelMask = *layout->speakerMask;
        ext.SubFormat = subtype;
        std::memcpy(block, &ext, sizeof(ext));
    } else {
        std::memcpy(block, &wfx, sizeof(wfx));
    }
    if (!tail.empty()) {
        std::memcpy(block + head, tail.data(), tail.size());
    }
    type.majortype = MEDIATYPE_Audio;
    type.subtype = subtype;
    type.formattype = FORMAT_WaveFormatEx;
    return StreamVerdict::kOffered;
}

// An OpusHead of channel mapping family 0 (RFC 7845 5.1), for a track that sent none.
std::vector<std::uint8_t> MakeOpusHead(std::uint16_t channels) {
    std::vector<std::uint8_t> head(kOpusHeadMagic.begin(), kOpusHeadMagic.end());
    const std::uint8_t rest[] = {1,    static_cast<std::uint8_t>(channels),
                                 0,    0, // version, pre-skip
                                 0x80, 0xBB,
                                 0,    0, // 48000, little endian
                                 0,    0,
                                 0}; // gain, family 0
    head.insert(head.end(), std::begin(rest), std::end(rest));
    return head;
}

StreamVerdict BuildOpusType(const EnhancedAudioInput& input, CMediaType& type) {
    const std::span<const std::uint8_t> given = input.sequenceStart;
    std::vector<std::uint8_t> made;
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = kWaveFormatOpus;
    wfx.nSamplesPerSec = kOpusRate;
    // A SequenceStart that is present must be a real OpusHead, otherwise the track is refused and
    // no default is made up for it. Its channel byte takes precedence over the layout's count.
    if (!given.empty()) {
        if (given.size() < kOpusHeadMinSize || !StartsWith(given, kOpusHeadMagic)) {
            VT_TRACE("Opus SequenceStart of %zu bytes is not an OpusHead", given.size());
            return StreamVerdict::kNotWanted;
        }
        wfx.nChannels = given[kOpusHeadChannelsAt];
        return OfferWave(type, wfx, kSubtypeOpus, input.layout, given);
    }
    // Without an OpusHead the count comes from the layout, or is 2 if there is none. A six-channel
    // track is then offered with an empty tail.
    wfx.nChannels = input.layout ? input.layout->channels : kOpusDefaultChannels;
    // Family 0 says only mono and stereo; other counts go without setup data.
    if (wfx.nChannels <= 2) {
        made = MakeOpusHead(wfx.nChannels);
    }
    return OfferWave(type, wfx, kSubtypeOpus, input.layout, made);
}

// Waits until a SequenceStart arrives, but refuses one that has no STREAMINFO. The normalized
// header also becomes the setup data after the wave format, so the decoder gets one form whatever
// the track sent.
StreamVerdict BuildFlacType(const EnhancedAudioInput& input, CMediaType& type) {
    if (input.sequenceStart.empty()) {
        return StreamVerdict::kWantedAgain;
    }
    const std::vector<std::uint8_t> header = NormalizedFlacHeader(input.sequenceStart);
    if (header.empty()) {
        VT_TRACE("FLAC SequenceStart of %zu bytes holds no STREAMINFO", input.sequenceStart.size());
        return StreamVerdict::kNotWanted;
    }
    // STREAMINFO (RFC 9639 8.2): block sizes, frame sizes, then rate, channels, bits.
    SpanBitReader bits(
        std::span<const std::uint8_t>(header).subspan(kFlacMarker.size() + kFlacBlockHeaderSize));
    // These 80 bits are the block and frame size limits. Channels and bits per sample are stored
    // less one, so stored values of 1 and 15 mean stereo and 16 bits.
    bits.Skip(16 + 16 + 24 + 24);
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = kWaveFormatFlac;
    wfx.nSamplesPerSec = bits.Bits(20);
    wfx.nChannels = static_cast<WORD>(bits.Bits(3) + 1);
    wfx.wBitsPerSample = static_cast<WORD>(bits.Bits(5) + 1);
    return OfferWave(type, wfx, kSubtypeFlac, input.layout, header);
}

StreamVerdict BuildDolbyType(const EnhancedAudioInput& input, CMediaType& type) {
    if (input.firstFrame.empty()) {
        return StreamVerdict::kWantedAgain;
    }
    const std::optional<DolbyFrameInfo> frame = ReadDolbyFrameHeader(input.firstFrame);
    const bool enhanced = input.fourcc == kFourccEac3;
    // The form found in the frame must match the FourCC. A mismatch or an unreadable header keeps
    // the track wanted, so a later frame can still describe it. Both forms share one format tag,
    // and the subtype tells them apart.
    if (!frame || frame->enhanced != enhanced) {
        VT_TRACE("%s frame of %zu bytes has no readable syncframe header",
                 enhanced ? "E-AC-3" : "AC-3", input.firstFrame.size());
        return StreamVerdict::kWantedAgain;
    }
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = kWaveFormatDolbyAc3;
    wfx.nSamplesPerSec = frame->sampleRate;
    wfx.nChannels = frame->channels;
    wfx.nAvgBytesPerSec = frame->bitRate / 8;
    return OfferWave(type, wfx, enhanced ? kSubtypeDolbyDdPlus : kSubtypeDolbyAc3, input.layout,
                     {});
}

// mp4a and .mp3 as the legacy AAC sequence header and MP3 tags: 44.1 kHz, 16-bit, stereo
// in the sub-header, which the AudioSpecificConfig or the frame header then replaces.
StreamVerdict BuildLegacyTypes(const EnhancedAudioInput& input, std::vector<CMediaType>& types) {
    const bool aac = input.fourcc == kFourccMp4a;
    const std::span<const std::uint8_t> data = aac ? input.sequenceStart : input.firstFrame;
    if (data.empty()) {
        return StreamVerdict::kWantedAgain;
    }
    const FlvAudioTagHeader header{aac ? std::uint8_t{kFlvSoundAac} : std::uint8_t{kFlvSoundMp3}, 3,
                                   1, 1};
    // The low four bits repeat the header's rate 3, size 1 and stereo 1: 3 * 4 + 2 + 1 = 15. With
    // AAC as sound format 10 the byte is 0xAF, and with MP3 as 2 it is 0x2F. The struct and this
    // byte must agree, since the builder is given both.
    const std::uint8_t subHeader = static_cast<std::uint8_t>((header.soundFormat << 4) | 0x0F);
    const std::uint8_t aacBytes[] = {subHeader, kFlvAacSequenceHeader};
    // AAC tags have a packet type byte after the sub-header and MP3 tags do not, hence two bytes
    // or one.
    const std::span<const std::uint8_t> prefix(aacBytes, aac ? 2 : 1);
    // Presents the prefix and the data as a file to the builder. It has to stay alive until
    // BuildAudioMediaTypes returns, because that call reads through it.
    LegacyTagBridge bridge(prefix, data);
    if (!bridge.Ready()) {
        return StreamVerdict::kOutOfMemory;
    }
    return BuildAudioMediaTypes(bridge.File(), header, bridge.DataSize(), input.audioDataRate,
                                types);
}

} // namespace

// Accepts three forms: marker, block header and STREAMINFO (42 bytes or more), marker and
// STREAMINFO (exactly 38), or STREAMINFO alone (exactly 34). Anything else gives an empty vector.
// The result is 42 bytes long in each accepted case.
std::vector<std::uint8_t> NormalizedFlacHeader(std::span<const std::uint8_t> sequenceStart) {
    std::span<const std::uint8_t> info;
    const std::size_t marked = kFlacMarker.size() + kFlacBlockHeaderSize + kFlacStreamInfoSize;
    if (StartsWith(sequenceStart, kFlacMarker) && sequenceStart.size() >= marked &&
        (sequenceStart[4] & 0x7F) == 0) {
        info =
            sequenceStart.subspan(kFlacMarker.size() + kFlacBlockHeaderSize, kFlacStreamInfoSize);
    } else if (StartsWith(sequenceStart, kFlacMarker) &&
               sequenceStart.size() == kFlacMarker.size() + kFlacStreamInfoSize) {
        info = sequenceStart.subspan(kFlacMarker.size());
    } else if (sequenceStart.size() == kFlacStreamInfoSize) {
        info = sequenceStart;
    } else {
        return {};
    }
    std::vector<std::uint8_t> header(kFlacMarker.begin(), kFlacMarker.end());
    // Later metadata blocks are not copied, so STREAMINFO has to be marked as the last one
    // whatever the source said.
    const std::uint8_t blockHeader[] = {kFlacLastStreamInfo, 0, 0, kFlacStreamInfoSize};
    header.insert(header.end(), std::begin(blockHeader), std::end(blockHeader));
    header.insert(header.end(), info.begin(), info.end());
    return header;
}

StreamVerdict BuildEnhancedAudioType(const EnhancedAudioInput& input,
                                     std::vector<CMediaType>& types) {
    if (input.fourcc == kFourccMp4a || input.fourcc == kFourccMp3) {
        return BuildLegacyTypes(input, types);
    }
    // Resized only after the AAC and MP3 branch, which passes the whole vector on. The other
    // codecs fill exactly one type.
    types.resize(1);
    CMediaType& type = types.front();
    switch (input.fourcc) {
    case kFourccOpus:
        return BuildOpusType(input, type);
    case kFourccFlac:
        return BuildFlacType(input, type);
    case kFourccAc3:
    case kFourccEac3:
        return BuildDolbyType(input, type);
    default:
        VT_TRACE("enhanced audio FourCC %08X is not a known codec", input.fourcc);
        return StreamVerdict::kNotWanted;
    }
}
