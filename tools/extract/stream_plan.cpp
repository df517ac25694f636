#include "tools/extract/stream_plan.h"

#include "platform/sdk/formats.h"
#include "platform/sdk/media_guids.h"
#include "tools/extract/flv_audio_file.h"

#include <cstring>

namespace {

std::vector<std::uint8_t> SequenceHeader(const CMediaType& type) {
    if (type.formattype != FORMAT_MPEG2Video || type.cbFormat < kMpeg2VideoInfoHeaderSize ||
        !type.pbFormat) {
        return {};
    }
    MPEG2VIDEOINFO info{};
    std::memcpy(&info, type.pbFormat, kMpeg2VideoInfoHeaderSize);
    const std::size_t used =
        std::min<std::size_t>(info.cbSequenceHeader, type.cbFormat - kMpeg2VideoInfoHeaderSize);
    const BYTE* start = type.pbFormat + kMpeg2VideoInfoHeaderSize;
    return {start, start + used};
}

[[nodiscard]] bool ReadWaveFormat(const CMediaType& type, WAVEFORMATEX& wave) {
    if (type.formattype != FORMAT_WaveFormatEx || type.cbFormat < sizeof(WAVEFORMATEX) ||
        !type.pbFormat) {
        return false;
    }
    std::memcpy(&wave, type.pbFormat, sizeof wave);
    return true;
}

StreamPlan Raw(const char* description) {
    StreamPlan plan;
    plan.kind = StreamKind::kRaw;
    plan.extension = "raw";
    plan.description = description;
    return plan;
}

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
    if (!WavHeader(plan.pcm, 0)) {
        return Raw("PCM samples (WAVE cannot describe this format)");
    }
    plan.kind = StreamKind::kWav;
    plan.extension = "wav";
    plan.description = name + " in WAVE";
    return plan;
}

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

StreamPlan PlanAnnexB(const CMediaType& type, const char* extension, const char* description) {
    StreamPlan plan;
    plan.kind = StreamKind::kAnnexB;
    plan.extension = extension;
    plan.description = description;
    plan.parameterSets = SequenceHeader(type);
    return plan;
}

StreamPlan AsIs(const char* extension, const char* description) {
    StreamPlan plan;
    plan.kind = StreamKind::kAsIs;
    plan.extension = extension;
    plan.description = description;
    return plan;
}

} // namespace

bool IsHevcType(const CMediaType& type) {
    return type.subtype == kSubtypeHevc || type.subtype == kSubtypeHvc1 ||
           type.subtype == kSubtypeHm91;
}

bool IsHevcStartCodeType(const CMediaType& type) {
    return type.subtype == kSubtypeHevc;
}

StreamPlan PlanStream(const CMediaType& type) {
    // H.264 comes in start-code form only when the splitter was asked for it before the
    // input connected; its length-prefixed form ("AVC1") stays raw.
    if (type.subtype == kSubtypeH264) {
        return PlanAnnexB(type, "h264", "H.264 Annex B");
    }
    if (IsHevcType(type)) {
        return PlanAnnexB(type, "hevc", "HEVC Annex B");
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
    return Raw("frames without framing");
}
