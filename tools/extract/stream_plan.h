// What `extract` writes for a stream, decided from the media type its pin offers:
// - H.264, HEVC and VVC: an Annex B elementary stream (.h264 / .hevc / .vvc), the parameter
//   sets of the type's sequence header first, then the samples in start-code form (those the
//   splitter leaves length-prefixed converted here: VVC, and the tracks other than the main
//   video track);
// - AV1, VP9 and VP8: IVF (.ivf), the samples as its frames;
// - AAC: ADTS (.aac), each frame behind a header built from the AudioSpecificConfig;
// - MP3 and MPEG audio, AC-3 and E-AC-3: the frames as they are (.mp3 / .mp2 / .ac3 / .eac3);
// - Opus: Ogg Opus (.opus), the type's OpusHead first;
// - FLAC: a native FLAC file (.flac), the type's STREAMINFO first, then the frames;
// - PCM and G.711: a WAVE file (.wav);
// - Nellymoser and Speex, which FFmpeg reads only from FLV: an FLV file of the one stream
//   (.flv), one tag per sample at the sample's time;
// - anything else (Sorenson H.263, VP6, ADPCM, AAC that ADTS cannot describe):
//   the samples one after the other, without framing (.raw).
#pragma once

#include "platform/baseclasses/media_type.h"
#include "tools/extract/adts.h"
#include "tools/extract/ivf_file.h"
#include "tools/extract/wav_header.h"

#include <cstdint>
#include <string>
#include <vector>

enum class StreamKind { kAnnexB, kAdts, kAsIs, kWav, kFlv, kIvf, kOgg, kRaw };

struct StreamPlan {
    StreamKind kind = StreamKind::kRaw;
    std::string extension;                   // without the dot
    std::string description;                 // "H.264 Annex B", shown in the summary
    std::vector<std::uint8_t> parameterSets; // kAnnexB, in start-code form
    // kAnnexB: the length field size of the samples' NAL units; 0 when they carry start codes.
    std::size_t nalLengthSize = 0;
    // kAsIs: what goes before the first sample (FLAC's marker and STREAMINFO); kOgg: the
    // OpusHead.
    std::vector<std::uint8_t> header;
    IvfStreamInfo ivf;               // kIvf
    AacConfig aac;                   // kAdts
    PcmFormat pcm;                   // kWav
    std::uint8_t flvSoundHeader = 0; // kFlv: the audio sub-header of every tag
};

// `splitterStartCodes`: whether the splitter turns this pin's length-prefixed HEVC into
// start-code form (extract asks it to for the main video track only).
StreamPlan PlanStream(const CMediaType& type, bool splitterStartCodes = true);
// Whether the pin's type is HEVC of any of its subtypes, and whether its payloads already
// carry start codes (the "HEVC" subtype).
bool IsHevcType(const CMediaType& type);
bool IsHevcStartCodeType(const CMediaType& type);
