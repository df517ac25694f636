// The enhanced FLV corpus: which encoded streams go into which file, in which form.
#include "tests/conformance/enhanced_corpus.h"

#include "flv/enhanced_flv_format.h"

#include <gtest/gtest.h>

using Args = std::vector<std::string>;

namespace {

// One second of picture or tone: the corpus is many small files.
Args Picture(int seconds = 1) {
    // One second gives 25 frames, and -g 25 allows a single group of pictures to span them. The
    // pixel format is fixed because testsrc produces RGB, while the VP8 and VP9 configuration
    // written by the wrapper states 8-bit 4:2:0.
    return {"-f",       "lavfi",
            "-i",       "testsrc=size=160x120:rate=25:duration=" + std::to_string(seconds),
            "-pix_fmt", "yuv420p",
            "-g",       "25"};
}

Args Tone(int sampleRate, int frequency = 440, int seconds = 1) {
    // Only the input side of the command. The sine source is mono, so recipes that need stereo add
    // -ac 2.
    return {"-f", "lavfi", "-i",
            "sine=frequency=" + std::to_string(frequency) + ":sample_rate=" +
                std::to_string(sampleRate) + ":duration=" + std::to_string(seconds)};
}

Args With(Args base, const Args& more) {
    // The encoder arguments must follow the input, because FFmpeg applies options to the next file
    // named after them.
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// The encoders at their fastest settings. MP4 keeps exact sample times for audio; VP8 has no
// MP4 mapping in FFmpeg 5, so it comes from WebM.
TrackSegment Hevc(TrackForm form = TrackForm::kPlain, std::uint32_t startMs = 0) {
    // B-frames make presentation and decoding times differ, which exercises the composition time
    // field of hvc1.
    return {"enhanced_hevc_bframes.mp4",
            With(Picture(), {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                             "bframes=3:keyint=25:log-level=error"}),
            kFourccHvc1, form, startMs};
}
TrackSegment LegacyH264() {
    // The FourCC is 0 because legacy tags name the codec by CodecID. The -bf 2 setting again gives
    // reordered frames.
    return {"enhanced_h264_bframes.mp4",
            With(Picture(), {"-c:v", "libx264", "-preset", "ultrafast", "-bf", "2"}), 0,
            TrackForm::kLegacy};
}
TrackSegment Av1() {
    // For av01 the wrapper has no composition field to fill, so it expects equal presentation and
    // decoding times in every packet.
    return {"enhanced_av1.mp4",
            With(Picture(), {"-c:v", "libaom-av1", "-usage", "realtime", "-cpu-used", "8"}),
            kFourccAv01};
}
TrackSegment Vp9() {
    return {"enhanced_vp9.mp4",
            With(Picture(), {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8"}),
            kFourccVp09};
}
TrackSegment Vp8() {
    return {"enhanced_vp8.webm",
            With(Picture(), {"-c:v", "libvpx", "-deadline", "realtime", "-cpu-used", "8"}),
            kFourccVp08};
}
// AAC at 44.1 kHz: its 1024-sample frames fall between milliseconds.
TrackSegment Aac(TrackForm form, int frequency = 440, int seconds = 1) {
    // The name carries both values that change the encoding, as in enhanced_aac_440_1s.mp4. The
    // form is left out because framing happens after encoding, so all forms can share one encoded
    // file.
    return {"enhanced_aac_" + std::to_string(frequency) + "_" + std::to_string(seconds) + "s.mp4",
            With(Tone(44100, frequency, seconds), {"-c:a", "aac", "-ac", "2"}), kFourccMp4a, form};
}
TrackSegment Opus() {
    return {"enhanced_opus.mp4", With(Tone(48000), {"-c:a", "libopus", "-ac", "2"}), kFourccOpus};
}
TrackSegment Flac() {
    // The .mkv extension matters to the decode test too: only audio from .mp4 sources is compared
    // with untrimmed frames there.
    return {"enhanced_flac.mkv", With(Tone(44100), {"-c:a", "flac"}), kFourccFlac};
}
TrackSegment Ac3() {
    return {"enhanced_ac3.mp4", With(Tone(48000), {"-c:a", "ac3", "-ac", "2"}), kFourccAc3};
}
TrackSegment Eac3() {
    return {"enhanced_eac3.mp4", With(Tone(48000), {"-c:a", "eac3", "-ac", "2"}), kFourccEac3};
}
// MP3 at 44.1 kHz, 1152-sample frames between milliseconds.
TrackSegment Mp3(TrackForm form) {
    return {"enhanced_mp3.mp4", With(Tone(44100, 660), {"-c:a", "libmp3lame", "-ac", "1"}),
            kFourccMp3, form};
}

TrackRecipe Video(std::vector<TrackSegment> segments) {
    // Video is always track 0 on the pin "Video". Several segments make a track that changes its
    // stream midway.
    return {kFlvTagVideo, 0, "Video", std::move(segments)};
}
TrackRecipe Audio(std::uint8_t trackId, std::string pin, std::vector<TrackSegment> segments) {
    return {kFlvTagAudio, trackId, std::move(pin), std::move(segments)};
}

// Builds each entry from a file name, its tracks and optional metadata. In the last entry the
// one-second H.264 segment ends where the HEVC segment starts, at 1000 ms, and two seconds of AAC
// run beneath both.
std::vector<EnhancedCorpusEntry> MakeEnhancedCorpus() {
    using flvtest::amf::EcmaArray;
    using flvtest::amf::Number;
    using flvtest::amf::Object;
    using flvtest::amf::String;
    const TrackForm legacy = TrackForm::kLegacy;
    const TrackForm plain = TrackForm::kPlain;
    const TrackForm oneTrack = TrackForm::kOneTrack;
    // Tracks in this form must have packets at identical times. The two AAC tracks that use it
    // differ only in their tone frequency, so their frames line up.
    const TrackForm manyTracks = TrackForm::kManyTracks;
    return {
        {"hvc1_bframes_legacy_aac.flv", {Video({Hevc()}), Audio(0, "Audio", {Aac(legacy)})}},
        {"hvc1_bframes_mp4a.flv", {Video({Hevc()}), Audio(0, "Audio", {Aac(plain)})}},
        {"av01_opus.flv", {Video({Av1()}), Audio(0, "Audio", {Opus()})}},
        {"vp09_flac.flv", {Video({Vp9()}), Audio(0, "Audio", {Flac()})}},
        {"vp08_ac3.flv", {Video({Vp8()}), Audio(0, "Audio", {Ac3()})}},
        {"ec3_mp3_tracks.flv", {Audio(0, "Audio", {Eac3()}), Audio(1, "Audio 2", {Mp3(oneTrack)})}},
        // As OBS records several audio tracks: every track in messages of its own, the
        // others described in the track info map.
        {"obs_hvc1_two_aac.flv",
         {Video({Hevc(oneTrack)}), Audio(0, "Audio", {Aac(oneTrack)}),
          Audio(1, "Audio 2 (Commentary)", {Aac(oneTrack, 660)})},
         {{"audioTrackIdInfoMap",
           Object({{"1", Object({{"name", String("Commentary")},
                                 {"audiosamplerate", Number(44100)},
                                 {"audiochannels", Number(2)},
                                 {"audiocodecid", Number(kFourccMp4a)}})}})}}},
        {"many_tracks_aac.flv",
         {Video({Av1()}), Audio(0, "Audio", {Aac(manyTracks)}),
          Audio(1, "Audio 2", {Aac(manyTracks, 660)})}},
        // A legacy recording that goes on in enhanced tags after a SequenceStart.
        {"legacy_h264_then_hvc1.flv",
         {Video({LegacyH264(), Hevc(plain, 1000)}), Audio(0, "Audio", {Aac(legacy, 440, 2)})}},
    };
}

} // namespace

const std::vector<EnhancedCorpusEntry>& EnhancedCorpus() {
    // Built on the first call and kept for the rest of the run, so references to entries stay
    // valid.
    static const std::vector<EnhancedCorpusEntry> corpus = MakeEnhancedCorpus();
    return corpus;
}

// Tests are parameterised by name and look the entry up again with EnhancedCorpusFile, so names
// must be unique: a second entry of the same name would never be found.
std::vector<std::string> EnhancedCorpusNames() {
    std::vector<std::string> names;
    for (const EnhancedCorpusEntry& entry : EnhancedCorpus()) {
        names.push_back(entry.name);
    }
    return names;
}

const EnhancedCorpusEntry& EnhancedCorpusFile(std::string_view name) {
    for (const EnhancedCorpusEntry& entry : EnhancedCorpus()) {
        if (entry.name == name) {
            return entry;
        }
    }
    // ADD_FAILURE marks the test as failed without leaving the function, so some entry must still
    // be returned. The first one keeps the reference valid.
    ADD_FAILURE() << "no enhanced corpus file " << name;
    return EnhancedCorpus().front();
}
