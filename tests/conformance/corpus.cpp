// Making the conformance corpus with FFmpeg and the project's FLV writer.
#include "tests/conformance/corpus.h"

#include "flv/flv_format.h"
#include "tests/conformance/flv_tag_walk.h"
#include "tests/conformance/tool_writers.h"
#include "tests/conformance/writers_corpus.h"
#include "tests/tools/support/built_flv.h"
#include "tests/tools/support/flvsplit_fixture.h"

#include <gtest/gtest.h>

using Args = std::vector<std::string>;

// Makes the FLV files the conformance tests run on, largely from a table of FFmpeg options. Join
// assembles recipes from shared option groups, MakeCorpus lists them, and Corpus adds the entries
// from WritersCorpus. MakeCorpusFile then takes an entry down one of three routes: the tool
// writers, FFmpeg's own FLV as it is, or a generated source that is wrapped or altered and written
// to the caller's directory. On the last two routes the result pairs the FLV with its source,
// which may be the same file.
Args Join(std::initializer_list<Args> parts) {
    Args all;
    for (const Args& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

namespace {

// Four seconds of moving picture, so that the seek targets have keyframes around them.
Args Picture() {
    return {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=4"};
}

Args Tone(int sampleRate) {
    return {"-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=" + std::to_string(sampleRate) + ":duration=4"};
}

// One keyframe a second.
const Args kSorenson = {"-c:v", "flv", "-g", "25"};
const Args kH264 = {"-c:v", "libx264", "-g", "25", "-bf", "0"};
// Up to three B-frames in a row, which sets decoding and display order apart and so gives
// composition offsets.
const Args kH264BFrames = {"-c:v", "libx264", "-g", "25", "-bf", "3"};
const Args kAac = {"-c:a", "aac"};
const Args kMp3 = {"-c:a", "libmp3lame"};
const Args kFlv = {"-f", "flv"};
const Args kKeyframeIndex = {"-flvflags", "add_keyframe_index"};
const Args kNoMetadata = {"-flvflags", "no_metadata"};
const Args kStartAt10s = {"-output_ts_offset", "10"};
// Copied timestamps: the sequence headers stay at 0, the media begins at the offset.
const Args kCopiedFrom3600s = {"-copyts", "-output_ts_offset", "3600"};
const Args kCopiedFrom5000s = {"-copyts", "-output_ts_offset", "5000"};

Args Audio(const char* codec, int sampleRate, int channels) {
    // FFmpeg applies options to the next file on its command line, so the input parts come first
    // and the codec options after them act on the output.
    return Join({Tone(sampleRate), {"-c:a", codec, "-ac", std::to_string(channels)}, kFlv});
}

// An audio format beside video.
Args SorensonWith(const char* codec, int sampleRate) {
    return Join({Picture(), Tone(sampleRate), kSorenson, {"-c:a", codec, "-ac", "1"}, kFlv});
}

Args H264Aac(const Args& video, std::initializer_list<Args> muxing = {}) {
    Args args = Join({Picture(), Tone(44100), video, kAac, kFlv});
    for (const Args& m : muxing) {
        args.insert(args.end(), m.begin(), m.end());
    }
    return args;
}

std::vector<CorpusEntry> MakeCorpus() {
    // A raw stream without a container, and bframes=0 keeps decoding and display order the same.
    // The three hevc entries share this recipe and differ only in how it is wrapped.
    const Args hevc = Join(
        {Picture(),
         {"-c:v", "libx265", "-x265-params", "bframes=0:keyint=25:log-level=error", "-f", "hevc"}});
    const Args mp2 = Join({Tone(44100), {"-c:a", "mp2", "-b:a", "192k", "-ac", "2", "-f", "mp2"}});
    // Frames only: no Xing frame (which FFmpeg's MP3 reader hides and its FLV reader would
    // not) and no ID3 tag.
    const Args mp3At8k = Join({Tone(8000),
                               {"-c:a", "libmp3lame", "-b:a", "16k", "-ac", "1", "-write_xing", "0",
                                "-id3v2_version", "0", "-f", "mp3"}});
    // Names must be unique: CorpusFile returns the first match, and the stem becomes the test's
    // name. The third field, where given, says that the recipe's output is only a source that
    // MakeCorpusFile turns into the FLV.
    return {
        // Video codecs, with and without composition offsets, keyframe index and metadata.
        {"h263_mp3.flv", Join({Picture(), Tone(44100), kSorenson, kMp3, {"-ac", "2"}, kFlv})},
        {"h263_mp3_start10.flv",
         Join({Picture(), Tone(44100), kSorenson, kMp3, {"-ac", "2"}, kFlv, kStartAt10s})},
        {"h264_aac.flv", H264Aac(kH264)},
        {"h264_bframes_aac.flv", H264Aac(kH264BFrames)},
        {"h264_bframes_aac_index.flv", H264Aac(kH264BFrames, {kKeyframeIndex})},
        {"h264_bframes_aac_no_metadata.flv", H264Aac(kH264BFrames, {kNoMetadata})},
        {"h264_bframes_aac_start10.flv", H264Aac(kH264BFrames, {kStartAt10s})},
        {"h264_bframes_aac_start10_index.flv",
         H264Aac(kH264BFrames, {kStartAt10s, kKeyframeIndex})},
        {"h264_bframes_aac_copyts3600.flv", H264Aac(kH264BFrames, {kCopiedFrom3600s})},
        {"h264_bframes_aac_copyts5000_index.flv",
         H264Aac(kH264BFrames, {kCopiedFrom5000s, kKeyframeIndex})},
        {"h264_bframes_aac_copyts5000_no_metadata.flv",
         H264Aac(kH264BFrames, {kCopiedFrom5000s, kNoMetadata})},
        {"h264_negative_composition.flv", H264Aac(kH264BFrames), Wrapping::kNegativeComposition},
        {"hevc12.flv", hevc, Wrapping::kHevc12},
        {"hevc13.flv", hevc, Wrapping::kHevc13},
        {"hevc13_start_codes.flv", hevc, Wrapping::kHevc13StartCodes},
        // Audio codecs at the rates FLV has, mono and stereo.
        {"mp3_44100_stereo.flv", Audio("libmp3lame", 44100, 2)},
        {"mp3_22050_mono.flv", Audio("libmp3lame", 22050, 1)},
        {"mp3_11025_stereo.flv", Audio("libmp3lame", 11025, 2)},
        {"mp3_8000_mono.flv", mp3At8k, Wrapping::kMp3At8k},
        {"mp2_44100_stereo.flv", mp2, Wrapping::kMp2},
        {"adpcm_22050_mono.flv", Audio("adpcm_swf", 22050, 1)},
        {"adpcm_44100_stereo.flv", Audio("adpcm_swf", 44100, 2)},
        {"nellymoser_22050.flv", Audio("nellymoser", 22050, 1)},
        {"nellymoser_8000.flv", Audio("nellymoser", 8000, 1)},
        {"pcm_u8_22050_mono.flv", Audio("pcm_u8", 22050, 1)},
        {"pcm_s16be_11025_stereo.flv", Audio("pcm_s16be", 11025, 2)},
        {"pcm_s16le_44100_stereo.flv", Audio("pcm_s16le", 44100, 2)},
        // Formats with fixed rates (Nellymoser 16 kHz, G.711, Speex) and little-endian PCM.
        {"h263_nellymoser_16000.flv", SorensonWith("nellymoser", 16000)},
        {"h263_pcm_s16le.flv", SorensonWith("pcm_s16le", 22050)},
        {"h263_alaw.flv", SorensonWith("pcm_alaw", 8000)},
        {"h263_mulaw.flv", SorensonWith("pcm_mulaw", 8000)},
        {"h263_speex.flv", SorensonWith("libspeex", 16000)},
    };
}

std::filesystem::path WriteBytes(const std::filesystem::path& path, const flvtest::Bytes& bytes) {
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

// A view, not a copy: the string must outlive the span's use, as the local in MakeCorpusFile does.
std::span<const std::uint8_t> AsBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The elementary stream or FFmpeg's own FLV that a wrapped entry is made from, named so
// that FFmpeg knows its format when it reads it back.
std::string SourceName(const CorpusEntry& entry) {
    // hevc12.flv gives hevc12.hevc, and h264_negative_composition.flv gives
    // h264_negative_composition_source.flv, so the source's name differs from the entry's own.
    const std::string stem = std::filesystem::path(entry.name).stem().string();
    switch (entry.wrapping) {
    case Wrapping::kHevc12:
    case Wrapping::kHevc13:
    case Wrapping::kHevc13StartCodes:
        return stem + ".hevc";
    case Wrapping::kMp2:
        return stem + ".mp2";
    case Wrapping::kMp3At8k:
        return stem + ".mp3";
    case Wrapping::kNone:
    case Wrapping::kNegativeComposition:
        break;
    }
    return stem + "_source.flv";
}

// Two frames: every B-frame's offset turns negative.
constexpr std::uint32_t kDecodeDelayMs = 80;

} // namespace

// Built on the first call and not changed afterwards, so references into it stay valid while the
// tests run. MakeCorpus reads the option constants above, so a call from another file's static
// initializer could come before they are constructed.
const std::vector<CorpusEntry>& Corpus() {
    static const std::vector<CorpusEntry> corpus = [] {
        std::vector<CorpusEntry> all = MakeCorpus();
        std::vector<CorpusEntry> others = WritersCorpus();
        all.insert(all.end(), others.begin(), others.end());
        return all;
    }();
    return corpus;
}

const CorpusEntry& CorpusFile(std::string_view name) {
    for (const CorpusEntry& entry : Corpus()) {
        if (entry.name == name) {
            return entry;
        }
    }
    // The failure is not fatal, so the caller goes on with the first entry. There is one, because
    // MakeCorpus never gives an empty list.
    ADD_FAILURE() << "no corpus file " << name;
    return Corpus().front();
}

MadeFile MakeCorpusFile(const CorpusEntry& entry, const std::filesystem::path& directory) {
    // Tested before the wrapping, which this function does not look at for such entries: another
    // writer, an injector or an input each leads to the tool path.
    if (entry.writer != Writer::kFfmpeg || entry.injector != Injector::kNone ||
        !entry.input.empty()) {
        return MakeWithTools(entry, directory);
    }
    if (entry.wrapping == Wrapping::kNone) {
        // FFmpeg's FLV serves unchanged as both the file and its source; the directory stays
        // unused.
        const std::filesystem::path flv = GeneratedMedia(entry.name, entry.recipe);
        return {flv, flv};
    }
    const std::filesystem::path source = GeneratedMedia(SourceName(entry), entry.recipe);
    const std::string bytes = ReadFile(source);
    const std::filesystem::path flv = directory / entry.name;
    switch (entry.wrapping) {
    case Wrapping::kHevc12:
        return {
            WriteBytes(flv, HevcFlv(AsBytes(bytes), kFlvCodecHevc12, HevcPayload::kLengthPrefixed)),
            source};
    case Wrapping::kHevc13:
        return {
            WriteBytes(flv, HevcFlv(AsBytes(bytes), kFlvCodecHevc13, HevcPayload::kLengthPrefixed)),
            source};
    // Same codec constant as kHevc13; only the payload form differs.
    case Wrapping::kHevc13StartCodes:
        return {WriteBytes(flv, HevcFlv(AsBytes(bytes), kFlvCodecHevc13, HevcPayload::kStartCodes)),
                source};
    case Wrapping::kMp2:
        return {WriteBytes(flv, Mp2Flv(AsBytes(bytes))), source};
    case Wrapping::kMp3At8k:
        return {WriteBytes(flv, Mp3At8kFlv(AsBytes(bytes))), source};
    case Wrapping::kNegativeComposition: {
        flvtest::Bytes file(bytes.begin(), bytes.end());
        // A composition offset is presentation time minus decode time. At 25 frames a second a
        // frame lasts 40 ms, so decoding 80 ms later turns an offset of 40 ms into -40 ms.
        DelayAvcDecodeTimes(file, kDecodeDelayMs);
        WriteBytes(flv, file);
        // The generated source still has the old decode times, so the changed file stands as its
        // own source.
        return {flv, flv};
    }
    case Wrapping::kNone:
        break;
    }
    // kNone has already returned above; a new Wrapping value without a case would end here with an
    // empty result.
    return {};
}
