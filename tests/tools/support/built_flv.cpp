// FLV files made from elementary streams FFmpeg 5 cannot put into FLV.
#include "tests/tools/support/built_flv.h"

#include "nal/hevc_unit_type.h"
#include "tests/support/flv_builder.h"

#include <optional>

namespace {

using nal::HevcUnitType;

constexpr std::uint32_t kFrameMs = 40;

// The unit's type, or none for an empty unit.
std::optional<HevcUnitType> NalType(const flvtest::Bytes& unit) {
    if (unit.empty()) {
        return std::nullopt;
    }
    return static_cast<HevcUnitType>(nal::HevcUnitTypeOf(unit[0]));
}

bool IsVcl(const flvtest::Bytes& unit) {
    return !unit.empty() && nal::IsHevcVcl(nal::HevcUnitTypeOf(unit[0]));
}

// first_slice_segment_in_pic_flag, the first bit after the 2-byte NAL unit header.
bool StartsPicture(const flvtest::Bytes& unit) {
    return IsVcl(unit) && unit.size() > 2 && (unit[2] & 0x80) != 0;
}

struct AccessUnit {
    std::vector<flvtest::Bytes> units;
    bool hasPicture = false;
    bool irap = false;
};

std::vector<AccessUnit> AccessUnits(const std::vector<flvtest::Bytes>& units) {
    std::vector<AccessUnit> pictures(1);
    for (const flvtest::Bytes& unit : units) {
        const std::optional<HevcUnitType> type = NalType(unit);
        if (type == HevcUnitType::kVps || type == HevcUnitType::kSps ||
            type == HevcUnitType::kPps) {
            continue; // they travel in the sequence header
        }
        // A non-VCL unit or a new picture after a picture opens the next access unit.
        if (pictures.back().hasPicture && (!IsVcl(unit) || StartsPicture(unit))) {
            pictures.emplace_back();
        }
        pictures.back().units.push_back(unit);
        if (IsVcl(unit)) {
            pictures.back().hasPicture = true;
            pictures.back().irap =
                pictures.back().irap || nal::IsHevcIrap(nal::HevcUnitTypeOf(unit[0]));
        }
    }
    return pictures;
}

} // namespace

flvtest::Bytes HevcFlv(std::span<const std::uint8_t> annexB, std::uint8_t codecId,
                       HevcPayload payload) {
    const std::vector<flvtest::Bytes> units = flvtest::SplitStartCodes(annexB);
    std::vector<flvtest::Bytes> vps, sps, pps;
    for (const flvtest::Bytes& unit : units) {
        const std::optional<HevcUnitType> type = NalType(unit);
        if (type == HevcUnitType::kVps && vps.empty()) {
            vps.push_back(unit);
        } else if (type == HevcUnitType::kSps && sps.empty()) {
            sps.push_back(unit);
        } else if (type == HevcUnitType::kPps && pps.empty()) {
            pps.push_back(unit);
        }
    }
    flvtest::FlvBuilder flv;
    flv.NalVideo(0, kFlvFrameKey, codecId, kFlvAvcSequenceHeader, 0,
                 flvtest::HevcDecoderConfig(vps, sps, pps, 4));
    std::uint32_t time = 0;
    for (const AccessUnit& au : AccessUnits(units)) {
        if (!au.hasPicture) {
            continue;
        }
        flvtest::ByteWriter data;
        for (const flvtest::Bytes& unit : au.units) {
            if (payload == HevcPayload::kStartCodes) {
                data.U32(1);
            } else {
                data.U32(static_cast<std::uint32_t>(unit.size()));
            }
            data.Append(unit);
        }
        flv.NalVideo(time, au.irap ? kFlvFrameKey : kFlvFrameInter, codecId, kFlvAvcNalu, 0,
                     data.Data());
        time += kFrameMs;
    }
    return flv.Build();
}

namespace {

// ISO/IEC 11172-3 2.4.2.3 and ISO/IEC 13818-3 2.4.2.3: the Layer II and the low-rate Layer III
// bit rates in kbit/s by index.
constexpr std::uint32_t kLayer2Kbps[16] = {0,   32,  48,  56,  64,  80,  96,  112,
                                           128, 160, 192, 224, 256, 320, 384, 0};
constexpr std::uint32_t kLowRateLayer3Kbps[16] = {0,  8,  16, 24,  32,  40,  48,  56,
                                                  64, 80, 96, 112, 128, 144, 160, 0};
constexpr std::size_t kMpegHeaderBytes = 4;

struct MpegAudioKind {
    std::uint8_t byte1;       // the second header byte without the protection bit
    std::uint32_t sampleRate; // of sampling frequency index 0 or 2, as `rateIndex` says
    std::uint32_t rateIndex;
    const std::uint32_t* kbps;  // the bit-rate table
    std::uint32_t slotsPerKbit; // 144 or 72 x 1000 bytes: length = that x kbit/s / rate
    std::uint32_t samplesPerFrame;
    std::uint8_t soundFormat, soundRate, soundType;
};

// MPEG-1 Layer II at 44100 Hz stereo, under SoundFormat 2 (which also carries the other MPEG
// audio layers).
constexpr MpegAudioKind kMp2 = {0xFC, 44100, 0, kLayer2Kbps, 144000, 1152, kFlvSoundMp3, 3, 1};
// MPEG 2.5 Layer III at 8000 Hz mono, under SoundFormat 14.
constexpr MpegAudioKind kMp3At8k = {0xE2,           8000, 2, kLowRateLayer3Kbps, 72000, 576,
                                    kFlvSoundMp38k, 0,    0};

// The length of the frame whose header starts `bytes`; 0 when it is not one of `kind`.
std::size_t FrameLength(std::span<const std::uint8_t> bytes, const MpegAudioKind& kind) {
    if (bytes.size() < kMpegHeaderBytes || bytes[0] != 0xFF || (bytes[1] & 0xFE) != kind.byte1 ||
        (bytes[2] >> 2 & 3) != kind.rateIndex) {
        return 0;
    }
    const std::uint32_t kbps = kind.kbps[bytes[2] >> 4];
    const std::uint32_t padding = bytes[2] >> 1 & 1;
    return kbps == 0 ? 0 : kind.slotsPerKbit * kbps / kind.sampleRate + padding;
}

flvtest::Bytes MpegAudioFlv(std::span<const std::uint8_t> frames, const MpegAudioKind& kind) {
    flvtest::FlvBuilder flv;
    std::uint64_t samples = 0;
    while (!frames.empty()) {
        const std::size_t length = FrameLength(frames, kind);
        if (length == 0 || length > frames.size()) {
            return {};
        }
        const auto timeMs = static_cast<std::uint32_t>(samples * 1000 / kind.sampleRate);
        flv.Audio(timeMs, kind.soundFormat, kind.soundRate, 1, kind.soundType,
                  frames.first(length));
        frames = frames.subspan(length);
        samples += kind.samplesPerFrame;
    }
    return flv.Build();
}

} // namespace

flvtest::Bytes Mp2Flv(std::span<const std::uint8_t> frames) {
    return MpegAudioFlv(frames, kMp2);
}

flvtest::Bytes Mp3At8kFlv(std::span<const std::uint8_t> frames) {
    return MpegAudioFlv(frames, kMp3At8k);
}
