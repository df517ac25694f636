// flvsplit extract of an enhanced FLV file made by the test writer from FFmpeg-encoded
// packets, OBS-style (track 0 in plain messages, the others one OneTrack message each): VP9
// and HEVC video, Opus and FLAC audio; every file decodes to the source's frames, and the
// tracks other than 0 are told apart by their file names.
#include "flv/enhanced_flv_format.h"
#include "tests/support/enhanced_flv_builder.h"
#include "tests/support/flv_builder.h"
#include "tests/tools/extract/encoder_round_trip.h"
#include "tests/tools/support/flvsplit_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using flvtest::Bytes;
using flvtest::EnhancedMessage;

// One row of the test: how to make the source, how its packets are tagged in the FLV, and which
// file extract must write. Track 0 gets a plain name such as "enhanced.audio.opus"; track 1 gets
// the suffix "-2".
struct Track {
    const char* source;
    std::vector<std::string> recipe;
    std::uint8_t tagType;
    std::uint32_t fourcc;
    std::uint8_t trackId;
    const char* output;
    const char* stream;    // FFmpeg's stream to compare
    bool lastFrameDiffers; // Ogg Opus keeps no end trimming
};

struct TimedTag {
    std::uint32_t timeMs;
    std::uint8_t type;
    Bytes body;
};

Bytes Body(const Track& track, std::uint8_t packetType, std::uint8_t frameType,
           const Bytes& payload) {
    EnhancedMessage m;
    m.frameType = frameType;
    m.packetType = packetType;
    // Track 0 leaves multitrackType at its default, which makes a plain message; another id has to
    // travel in a OneTrack message to be told apart.
    if (track.trackId != 0) {
        m.multitrackType = kOneTrack;
    }
    m.packets = {{track.fourcc, track.trackId, payload, 0}};
    return track.tagType == kFlvTagVideo ? flvtest::EnhancedVideoBody(m)
                                         : flvtest::EnhancedAudioBody(m);
}

// The SequenceStart at 0, then a CodedFrames message per packet at its millisecond.
void AddTrack(const Track& track, const SourceStream& stream, std::vector<TimedTag>& tags) {
    const bool video = track.tagType == kFlvTagVideo;
    const std::uint8_t start =
        video ? std::uint8_t{kVideoSequenceStart} : std::uint8_t{kAudioSequenceStart};
    const std::uint8_t coded =
        video ? std::uint8_t{kVideoCodedFrames} : std::uint8_t{kAudioCodedFrames};
    // A source without setup data gets no SequenceStart at all, rather than one with an empty
    // payload.
    if (!stream.extradata.empty()) {
        tags.push_back({0, track.tagType, Body(track, start, kFlvFrameKey, stream.extradata)});
    }
    for (const SourcePacket& p : stream.packets) {
        // 10000 units of 100 ns make a millisecond, so 400000 becomes 40. A time before zero is
        // clamped first, since the unsigned cast would turn it into a huge timestamp.
        const auto ms = static_cast<std::uint32_t>(std::max<REFERENCE_TIME>(StartOf(p), 0) / 10000);
        tags.push_back(
            {ms, track.tagType, Body(track, coded, p.key ? kFlvFrameKey : kFlvFrameInter, p.data)});
    }
}

class EnhancedExtractTest : public FlvsplitTest {};

TEST_F(EnhancedExtractTest, EveryTrackDecodesToItsSourceFrames) {
    // x265 runs with bframes=0 because the tags are sorted by presentation time: with B-frames
    // that order would differ from the decoding order the packets need.
    const Track tracks[] = {
        {"vp9.webm",
         VideoRecipe({"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-g", "10",
                      "-f", "webm"}),
         kFlvTagVideo, kFourccVp09, 0, "enhanced.video.ivf", "v", false},
        {"e2e_hevc.mkv",
         VideoRecipe({"-c:v", "libx265", "-x265-params", "bframes=0:keyint=10:log-level=error",
                      "-f", "matroska"}),
         kFlvTagVideo, kFourccHvc1, 1, "enhanced.video-2.hevc", "v", false},
        {"opus.ogg", AudioRecipe({"-ac", "2", "-c:a", "libopus", "-f", "ogg"}), kFlvTagAudio,
         kFourccOpus, 0, "enhanced.audio.opus", "a", true},
        {"e2e_flac.flac", AudioRecipe({"-ac", "1", "-c:a", "flac", "-f", "flac"}), kFlvTagAudio,
         kFourccFlac, 1, "enhanced.audio-2.flac", "a", false},
    };
    std::vector<TimedTag> tags;
    for (const Track& track : tracks) {
        AddTrack(track, ReadSourceStream(GeneratedMedia(track.source, track.recipe), Scratch("")),
                 tags);
    }
    // AddTrack appended the tracks one after another; sorting interleaves them by time as in a
    // real file. It must be stable: a SequenceStart and its track's first frame can both be at 0,
    // and the start was added first and has to stay ahead.
    std::stable_sort(tags.begin(), tags.end(),
                     [](const TimedTag& a, const TimedTag& b) { return a.timeMs < b.timeMs; });
    flvtest::FlvBuilder builder;
    for (const TimedTag& tag : tags) {
        builder.Tag(tag.type, tag.timeMs, tag.body);
    }
    const Bytes file = builder.Build();
    const std::filesystem::path input = Scratch("enhanced.flv");
    WriteFile(input, std::string(file.begin(), file.end()));

    const std::filesystem::path out = Scratch("out");
    const ProcessResult r = Run({"extract", input.string(), "-o", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Exit status 0 is not enough: a warning on stderr also fails the test.
    EXPECT_EQ(r.err, "");
    for (const Track& track : tracks) {
        SCOPED_TRACE(track.output);
        // Checked before decoding, so that a wrongly named file fails with extract's own output as
        // the message instead of an FFmpeg error.
        ASSERT_TRUE(std::filesystem::exists(out / track.output)) << r.out;
        ExpectSameFrames(GeneratedMedia(track.source, track.recipe), out / track.output,
                         track.stream, track.lastFrameDiffers);
    }
}

} // namespace
