// The one list of where our samples and FFmpeg's packets may differ, and the reasons.
#include "tests/conformance/known_differences.h"

#include <algorithm>

namespace {

// Shared by the three HEVC files. The extra bytes are one of packet type and three of composition
// time, the 4 that the comparison takes off each packet's size.
constexpr std::string_view kNoHevcInFfmpegFlv =
    "FFmpeg 5.1 knows no HEVC in FLV (CodecID 12 or 13): it keeps the packet type and the "
    "composition time in every packet and lists the sequence header as a packet, so its hashes "
    "cannot match; sizes, times and key flags are compared, and the payload bytes are checked "
    "by decoding";
// For example, with a keyframe at 2000 ms, audio at 1990 and 2013 ms and a target of 2005 ms, no
// audio lies between keyframe and target, so the scan goes on back to the audio at 1990 ms.
constexpr std::string_view kScanSeek =
    "without an index the seek walks back from the target until it has passed a video keyframe "
    "and an audio tag at or before the target; when no audio lies between that keyframe and the "
    "target, it lands on the audio tag before the keyframe, one audio packet before the place "
    "FFmpeg resumes at (the keyframe)";
// Applies to the audio of all six PCM and G.711 files in the table, whether or not they also have
// video.
constexpr std::string_view kWav = "PCM and G.711 are extracted as WAV, which FFmpeg reads in "
                                  "blocks of its own choosing instead of "
                                  "FLV's tags, so the decoded samples are compared as a whole";
// Concerns hevc12.flv only, which therefore has two rows for its video: this one and the one for
// the NAL header.
constexpr std::string_view kCodecId12 =
    "CodecID 12 clears the start-code setting when the input connects (only CodecID 13 "
    "streams take start-code output), so the samples are those of the plain form";
// The extra bytes affect the first sample after a start or seek only; later samples must still
// match in size.
constexpr std::string_view kStartCodePayloads =
    "the payloads already carry start codes, so the filter switches to start-code output, "
    "which sends the stored parameter sets (VPS, SPS, PPS) in front of the first sample after "
    "every start and seek, so that a decoder can begin there";

// One row states one kind of difference for one stream, so a stream with two kinds needs two rows,
// as hevc12.flv and hevc13_start_codes.flv have. File and stream names are compared as exact text,
// so renaming a corpus file means changing its rows here too.
constexpr KnownDifference kDifferences[] = {
    {"hevc12.flv", "video", Difference::kPeerKeepsNalHeader, kNoHevcInFfmpegFlv},
    {"hevc13.flv", "video", Difference::kPeerKeepsNalHeader, kNoHevcInFfmpegFlv},
    {"hevc13_start_codes.flv", "video", Difference::kPeerKeepsNalHeader, kNoHevcInFfmpegFlv},
    {"hevc12.flv", "video", Difference::kNoStartCodeOutput, kCodecId12},
    {"hevc13_start_codes.flv", "video", Difference::kParameterSetsFirst, kStartCodePayloads},
    {"h264_bframes_aac.flv", "audio", Difference::kScanSeekStartsAtEarlierAudio, kScanSeek},
    {"h264_bframes_aac_no_metadata.flv", "audio", Difference::kScanSeekStartsAtEarlierAudio,
     kScanSeek},
    {"h263_mp3_start10.flv", "audio", Difference::kScanSeekStartsAtEarlierAudio, kScanSeek},
    {"pcm_u8_22050_mono.flv", "audio", Difference::kAudioRepacketised, kWav},
    {"pcm_s16be_11025_stereo.flv", "audio", Difference::kAudioRepacketised, kWav},
    {"h263_pcm_s16le.flv", "audio", Difference::kAudioRepacketised, kWav},
    {"pcm_s16le_44100_stereo.flv", "audio", Difference::kAudioRepacketised, kWav},
    {"h263_alaw.flv", "audio", Difference::kAudioRepacketised, kWav},
    {"h263_mulaw.flv", "audio", Difference::kAudioRepacketised, kWav},
};

} // namespace

// The span views a constant array with static storage, so callers may keep it and the texts it
// refers to for the whole run.
std::span<const KnownDifference> KnownDifferences() {
    return kDifferences;
}

// All three fields must be equal; there are no wildcards. A row for "video" says nothing about
// "audio", and a row with an empty stream would match only an empty `stream` argument.
bool HasDifference(std::string_view file, std::string_view stream, Difference kind) {
    return std::any_of(std::begin(kDifferences), std::end(kDifferences),
                       [&](const KnownDifference& d) {
                           return d.file == file && d.stream == stream && d.kind == kind;
                       });
}
