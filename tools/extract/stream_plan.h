// What `extract` writes for a stream, decided from the media type its pin offers:
// - H.264 and HEVC: an Annex B elementary stream (.h264 / .hevc), the parameter sets of
//   the type's sequence header first, then the samples in start-code form;
// - AAC: ADTS (.aac), each frame behind a header built from the AudioSpecificConfig;
// - MP3 and MPEG audio: the frames as they are (.mp3 / .mp2);
// - PCM and G.711: a WAVE file (.wav);
// - Nellymoser and Speex, which FFmpeg reads only from FLV: an FLV file of the one stream
//   (.flv), one tag per sample at the sample's time;
// - anything else (Sorenson H.263, VP6, ADPCM, AAC that ADTS cannot describe):
//   the samples one after the other, without framing (.raw).
#pragma once

#include "platform/baseclasses/media_type.h"
#include "tools/extract/adts.h"
#include "tools/extract/wav_header.h"

#include <cstdint>
#include <string>
#include <vector>

enum class StreamKind { kAnnexB, kAdts, kAsIs, kWav, kFlv, kRaw };

struct StreamPlan {
    StreamKind kind = StreamKind::kRaw;
    std::string extension;                   // without the dot
    std::string description;                 // "H.264 Annex B", shown in the summary
    std::vector<std::uint8_t> parameterSets; // kAnnexB
    AacConfig aac;                           // kAdts
    PcmFormat pcm;                           // kWav
    std::uint8_t flvSoundHeader = 0;         // kFlv: the audio sub-header of every tag
};

StreamPlan PlanStream(const CMediaType& type);
// Whether the pin's type is HEVC of any of its subtypes, and whether its payloads already
// carry start codes (the "HEVC" subtype).
bool IsHevcType(const CMediaType& type);
bool IsHevcStartCodeType(const CMediaType& type);
