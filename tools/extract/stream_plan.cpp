/*
 * Turns the media type of a pin into a plan that names the output form and carries the setup bytes
 * that form needs. PlanStream compares the subtype and passes the type to a planner for that
 * format, with PlanEnhancedCodec as the last stop. The planners share no state: they read the
 * format block through the small readers at the top and fill a fresh StreamPlan. A planner that
 * needs data the format block does not give falls back to Raw, so the caller gets a plan with a
 * reason in its description, not an error.
 */
#include "tools/extract/stream_plan.h"

#include "nal/length_prefixed.h"
#include "platform/sdk/enhanced_media_ids.h"
#include "platform/sdk/formats.h"
#include "platform/sdk/media_guids.h"
#include "tools/extract/flac_file_header.h"
#include "tools/extract/flv_audio_file.h"
#include "tools/extract/opus_packet.h"
#include "tools/extract/start_code_form.h"
#include "tools/extract/vvc_parameter_sets.h"
#include "tools/extract/wave_setup_data.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The MPEG2VIDEOINFO before the sequence header; false for another block.
[[nodiscard]] bool ReadMpeg2VideoInfo(const CMediaType& type, MPEG2VIDEOINFO& info) {
    // Once this check has passed, cbFormat - kMpeg2VideoInfoHeaderSize cannot wrap below zero,
    // which SequenceHeader relies on.
    if (type.formattype != FORMAT_MPEG2Video || type.cbFormat < kMpeg2VideoInfoHeaderSize ||
        !type.pbFormat) {
        return false;
    }
    // A byte copy, since pbFormat need not be aligned for the structure. Whatever lies past the
    // fixed part keeps the value the caller gave it, so callers pass a zeroed `info`.
    std::memcpy(&info, type.pbFormat, kMpeg2VideoInfoHeaderSize);
    return true;
}

// Copies the bytes behind the fixed header, so the result does not depend on the lifetime of the
// type. Empty when the block is not a usable MPEG2VIDEOINFO.
std::vector<std::uint8_t> SequenceHeader(const CMediaType& type) {
    MPEG2VIDEOINFO info{};
    if (!ReadMpeg2VideoInfo(type, info)) {
        return {};
    }
    // cbSequenceHeader is only the type's claim, so the bytes really present cap it: a claim of
    // 100 with 40 bytes left in the block gives 40.
    const std::size_t used =
        std::min<std::size_t>(info.cbSequenceHeader, type.cbFormat - kMpeg2VideoInfoHeaderSize);
    const BYTE* start = type.pbFormat + kMpeg2VideoInfoHeaderSize;
    return {start, start + used};
}

// Success also means that cbFormat is at least sizeof(WAVEFORMATEX), so PlanAac can subtract that
// size without wrapping.
[[nodiscard]] bool ReadWaveFormat(const CMediaType& type, WAVEFORMATEX& wave) {
    if (type.formattype != FORMAT_WaveFormatEx || type.cbFormat < sizeof(WAVEFORMATEX) ||
        !type.pbFormat) {
        return false;
    }
    std::memcpy(&wave, type.pbFormat, sizeof wave);
    return true;
}

// The fallback of the planners; `description` tells the user why the samples get no framing.
StreamPlan Raw(const char* description) {
    StreamPlan plan;
    plan.kind = StreamKind::kRaw;
    plan.extension = "raw";
    plan.description = description;
    return plan;
}

// An ADTS header is built from the configuration alone, so the AudioSpecificConfig behind the
// WAVEFORMATEX must both parse and fit the narrower fields of ADTS.
StreamPlan PlanAac(const CMediaType& type) {
    WAVEFORMATEX wave{};
    if (!ReadWaveFormat(type, wave)) {
        return Raw("AAC frames without framing");
    }
    const std::size_t extra = std::min<std::size_t>(wave.cbSize, type.cbFormat - sizeof wave);
    const std::optional<AacConfig> config =
        ParseAudioSpecificConfig(std::span(type.pbFormat + sizeof wave, extra));
    if (!config || !FitsAdts(*config)) {
        return Raw("AAC frames without framing (ADTS cannot describe this configuration)");
    }
    StreamPlan plan;
    plan.kind = StreamKind::kAdts;
    plan.extension = "aac";
    plan.description = "AAC in ADTS";
    plan.aac = *config;
    return plan;
}

// PCM and G.711 samples, `name` saying which.
StreamPlan PlanWav(const CMediaType& type, const std::string& name) {
    WAVEFORMATEX wave{};
    if (!ReadWaveFormat(type, wave)) {
        return Raw("PCM samples");
    }
    StreamPlan plan;
    plan.pcm = PcmFormat{wave.nChannels, wave.nSamplesPerSec, wave.wBitsPerSample, wave.wFormatTag};
    // A header for zero data bytes is built only to test the format, so that one WAVE cannot state
    // is turned away before the plan becomes kWav.
    if (!WavHeader(plan.pcm, 0)) {
        return Raw("PCM samples (WAVE cannot describe this format)");
    }
    plan.kind = StreamKind::kWav;
    plan.extension = "wav";
    plan.description = name + " in WAVE";
    return plan;
}

// The sound header is worked out once here because it is the same for every tag of the stream;
// without it no tag could be written.
StreamPlan PlanFlvAudio(const CMediaType& type, const char* name) {
    const std::optional<std::uint8_t> soundHeader = FlvSoundHeaderOf(type);
    if (!soundHeader) {
        return Raw("frames without framing (FLV cannot state this rate)");
    }
    StreamPlan plan;
    plan.kind = StreamKind::kFlv;
    plan.extension = "flv";
    plan.description = std::string(name) + " in FLV";
    plan.flvSoundHeader = *soundHeader;
    return plan;
}

// Leaves nalLengthSize at 0, which marks samples that carry start codes already.
// PlanConvertedAnnexB builds on this and then sets the size.
StreamPlan PlanAnnexB(const CMediaType& type, const char* extension, const char* description) {
    StreamPlan plan;
    plan.kind = StreamKind::kAnnexB;
    plan.extension = extension;
    plan.description = description;
    plan.parameterSets = SequenceHeader(type);
    return plan;
}

// Suits frames that can be found again without a container, such as MP3 and AC-3, which begin with
// a sync word. `header` stays empty unless the caller fills it, as PlanFlac does.
StreamPlan AsIs(const char* extension, const char* description) {
    StreamPlan plan;
    plan.kind = StreamKind::kAsIs;
    plan.extension = extension;
    plan.description = description;
    return plan;
}

// Length-prefixed samples that extract turns into start-code form itself; `sets` are the
// parameter sets in that form already.
StreamPlan PlanConvertedAnnexB(const CMediaType& type, std::vector<std::uint8_t> sets,
                               const char* extension, const char* description) {
    // For these subtypes dwFlags holds the size of the length field. Without a valid size the unit
    // borders in the samples cannot be found, so the parameter sets are dropped too and the stream
    // goes out raw.
    MPEG2VIDEOINFO info{};
    if (!ReadMpeg2VideoInfo(type, info) ||
        !nal::IsLengthFieldSize(static_cast<std::int64_t>(info.dwFlags))) {
        return Raw("length-prefixed NAL units (the type gives no valid length size)");
    }
    // PlanAnnexB has copied the sequence header as it stands in the type, so `sets` must replace
    // it afterwards.
    StreamPlan plan = PlanAnnexB(type, extension, description);
    plan.parameterSets = std::move(sets);
    plan.nalLengthSize = info.dwFlags;
    return plan;
}

// The MPEG2VIDEOINFO of "AVC1" holds its parameter sets behind 2-byte lengths.
StreamPlan PlanAvc1(const CMediaType& type) {
    constexpr std::size_t kSequenceHeaderLengthSize = 2;
    // For example, 00 02 68 CE becomes 00 00 00 01 68 CE.
    std::optional<std::vector<std::uint8_t>> sets =
        StartCodeForm(SequenceHeader(type), kSequenceHeaderLengthSize);
    if (!sets) {
        return Raw("length-prefixed H.264 (its parameter sets cannot be read)");
    }
    return PlanConvertedAnnexB(type, std::move(*sets), "h264", "H.264 Annex B");
}

// With `splitterStartCodes` even a length-prefixed subtype arrives converted, so its length size
// must stay 0 or the samples would be converted twice.
StreamPlan PlanHevc(const CMediaType& type, bool splitterStartCodes) {
    if (splitterStartCodes || IsHevcStartCodeType(type)) {
        return PlanAnnexB(type, "hevc", "HEVC Annex B");
    }
    // The HEVC format block holds its parameter sets in start-code form already.
    return PlanConvertedAnnexB(type, SequenceHeader(type), "hevc", "HEVC Annex B");
}

StreamPlan PlanVvc(const CMediaType& type) {
    // Here the sequence header is a whole configuration record, not a list of units, so it has its
    // own parser.
    std::optional<VvcStreamSetup> setup = ReadVvcStreamSetup(SequenceHeader(type));
    if (!setup) {
        return Raw("length-prefixed VVC (its configuration record cannot be read)");
    }
    StreamPlan plan =
        PlanConvertedAnnexB(type, std::move(setup->parameterSets), "vvc", "VVC Annex B");
    // The plan may have come back as Raw, whose samples are not converted and need no length size.
    if (plan.kind == StreamKind::kAnnexB) {
        plan.nalLengthSize = setup->nalLengthSize; // the record is the authority
    }
    return plan;
}

// A bitmap height may be negative to mark top-down rows, while IVF stores unsigned 16-bit sizes:
// -1080 gives 1080, and 70000 is capped at 65535. The negation is done in 64 bits because the
// lowest LONG has no positive counterpart in 32.
std::uint16_t IvfDimension(LONG value) {
    const std::int64_t magnitude = value < 0 ? -std::int64_t{value} : value;
    return static_cast<std::uint16_t>(
        std::min<std::int64_t>(magnitude, std::numeric_limits<std::uint16_t>::max()));
}

StreamPlan PlanIvf(const CMediaType& type, const char* name) {
    if (type.formattype != FORMAT_VideoInfo2 || type.cbFormat < sizeof(VIDEOINFOHEADER2) ||
        !type.pbFormat) {
        return Raw("frames without framing (the type gives no picture size)");
    }
    VIDEOINFOHEADER2 hdr{};
    std::memcpy(&hdr, type.pbFormat, sizeof hdr);
    StreamPlan plan;
    plan.kind = StreamKind::kIvf;
    plan.extension = "ivf";
    plan.description = std::string(name) + " in IVF";
    // A subtype GUID made from a FourCC holds that code in its first 32 bits, which is the form
    // the IVF header wants.
    plan.ivf.fourcc = type.subtype.Data1;
    plan.ivf.width = IvfDimension(hdr.bmiHeader.biWidth);
    plan.ivf.height = IvfDimension(hdr.bmiHeader.biHeight);
    return plan;
}

StreamPlan PlanOpus(const CMediaType& type) {
    const std::span<const std::uint8_t> head = WaveSetupData(type);
    if (!IsOpusHead(head)) {
        return Raw("Opus packets without framing (the type carries no identification header)");
    }
    StreamPlan plan;
    plan.kind = StreamKind::kOgg;
    plan.extension = "opus";
    plan.description = "Opus in Ogg";
    // `head` is a view into the type, so the plan takes its own copy.
    plan.header.assign(head.begin(), head.end());
    return plan;
}

// FLAC frames need the STREAMINFO in front of them to form a file, so a type without it cannot use
// the kAsIs form.
StreamPlan PlanFlac(const CMediaType& type) {
    std::optional<std::vector<std::uint8_t>> header = FlacFileHeader(WaveSetupData(type));
    if (!header) {
        return Raw("FLAC frames without framing (the type carries no STREAMINFO)");
    }
    StreamPlan plan = AsIs("flac", "FLAC");
    plan.header = std::move(*header);
    return plan;
}

// Reached only when no comparison in PlanStream matched, so a subtype unknown to both ends in the
// last line as Raw.
StreamPlan PlanEnhancedCodec(const CMediaType& type) {
    if (type.subtype == kSubtypeAv01) {
        return PlanIvf(type, "AV1");
    }
    if (type.subtype == kSubtypeVp90) {
        return PlanIvf(type, "VP9");
    }
    if (type.subtype == kSubtypeVp80) {
        return PlanIvf(type, "VP8");
    }
    if (type.subtype == kSubtypeVvc1) {
        return PlanVvc(type);
    }
    if (type.subtype == kSubtypeOpus) {
        return PlanOpus(type);
    }
    if (type.subtype == kSubtypeFlac) {
        return PlanFlac(type);
    }
    if (type.subtype == kSubtypeDolbyAc3) {
        return AsIs("ac3", "AC-3");
    }
    if (type.subtype == kSubtypeDolbyDdPlus) {
        return AsIs("eac3", "E-AC-3");
    }
    return Raw("frames without framing");
}

} // namespace

bool IsHevcType(const CMediaType& type) {
    return type.subtype == kSubtypeHevc || type.subtype == kSubtypeHvc1 ||
           type.subtype == kSubtypeHm91;
}

// The other two subtypes of IsHevcType carry length prefixes unless the splitter converts them.
bool IsHevcStartCodeType(const CMediaType& type) {
    return type.subtype == kSubtypeHevc;
}

StreamPlan PlanStream(const CMediaType& type, bool splitterStartCodes) {
    // H.264 comes in start-code form when the splitter was asked for it before the input
    // connected; its length-prefixed form ("AVC1", tracks the setting does not reach) is
    // converted here.
    if (type.subtype == kSubtypeH264) {
        return PlanAnnexB(type, "h264", "H.264 Annex B");
    }
    if (type.subtype == kSubtypeAvc1) {
        return PlanAvc1(type);
    }
    if (IsHevcType(type)) {
        return PlanHevc(type, splitterStartCodes);
    }
    if (type.subtype == kSubtypeAac) {
        return PlanAac(type);
    }
    if (type.subtype == kSubtypeMp3) {
        return AsIs("mp3", "MP3");
    }
    if (type.subtype == kSubtypeMpegAudio) {
        return AsIs("mp2", "MPEG audio");
    }
    if (type.subtype == MEDIASUBTYPE_PCM) {
        return PlanWav(type, "PCM");
    }
    if (type.subtype == kSubtypeALaw) {
        return PlanWav(type, "G.711 A-law");
    }
    if (type.subtype == kSubtypeMuLaw) {
        return PlanWav(type, "G.711 mu-law");
    }
    if (type.subtype == kSubtypeNellymoser) {
        return PlanFlvAudio(type, "Nellymoser");
    }
    if (type.subtype == kSubtypeSpeex) {
        return PlanFlvAudio(type, "Speex");
    }
    return PlanEnhancedCodec(type);
}
