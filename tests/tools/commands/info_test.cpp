// flvsplit info on the bundled sample (H.264 + AAC with onMetaData and a keyframe index).
#include "tests/tools/support/flvsplit_fixture.h"
#include "tests/tools/support/json_value.h"

namespace {

using InfoTest = FlvsplitTest;

// Checks the text form by substring, label padding included, so a changed label or column width
// fails here even when the value is right. Times are in units of 100 ns: 20800000 is 2.08 s, and a
// frame duration of 400000 gives 10000000 / 400000 = 25 frames/s.
TEST_F(InfoTest, InfoShowsStreamsDurationMetadataAndIndex) {
    const ProcessResult r = Run({"info", SampleFile().string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* expected :
         {"duration          2.080000 s (20800000)", "keyframe index    2 entries", "Pin Video",
          "codec             H.264 (AVC1)", "picture           320 x 240, aspect 4:3",
          "coded picture     320 x 240", "frame duration    400000 (25.000 frames/s)",
          "NAL length size   4 bytes", "Pin Audio", "codec             AAC",
          "sample rate       44100 Hz", "channels          2", "decoder config    121056e500",
          "encoder           \"Lavf59.27.100\"",
          "keyframes         {filepositions: [707, 18759], times: [0, 1]}"}) {
        // A missing line does not end the loop, so one run reports each line that is absent,
        // together with the whole output.
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
    }
}

TEST_F(InfoTest, InfoJsonIsOneStableObject) {
    const ProcessResult r = Run({"info", SampleFile().string(), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::optional<JsonValue> info = ParseJson(r.out);
    // Must stop the test here: the lines below dereference the optional.
    ASSERT_TRUE(info) << r.out;
    EXPECT_EQ((*info)["duration"].AsNumber(), 20800000);
    EXPECT_EQ((*info)["keyframeIndexEntries"].AsNumber(), 2);
    const JsonValue& streams = (*info)["streams"];
    // Stops the test on a wrong count because both streams are indexed below. Their order is part
    // of what is checked: video first, then audio.
    ASSERT_EQ(streams.AsArray().size(), 2u);
    EXPECT_EQ(streams[0]["pin"].AsString(), "Video");
    EXPECT_EQ(streams[0]["codec"].AsString(), "H.264");
    EXPECT_EQ(streams[0]["fourcc"].AsString(), "AVC1");
    EXPECT_EQ(streams[0]["width"].AsNumber(), 320);
    EXPECT_EQ(streams[0]["height"].AsNumber(), 240);
    EXPECT_EQ(streams[0]["codedWidth"].AsNumber(), 320);
    EXPECT_EQ(streams[0]["codedHeight"].AsNumber(), 240);
    EXPECT_EQ(streams[0]["frameDuration"].AsNumber(), 400000);
    // An audio property has to read as null on the video stream, not as 0.
    EXPECT_TRUE(streams[0]["sampleRate"].IsNull());
    EXPECT_EQ(streams[1]["pin"].AsString(), "Audio");
    EXPECT_EQ(streams[1]["codec"].AsString(), "AAC");
    EXPECT_EQ(streams[1]["sampleRate"].AsNumber(), 44100);
    EXPECT_EQ(streams[1]["channels"].AsNumber(), 2);
    // The configuration bytes are written as hex text, two digits a byte, so these ten digits
    // stand for 5 bytes.
    EXPECT_EQ(streams[1]["decoderConfig"].AsString(), "121056e500");
    const JsonValue& metadata = (*info)["metadata"];
    EXPECT_EQ(metadata["width"].AsNumber(), 320);
    EXPECT_EQ(metadata["stereo"].AsBool(), true);
    EXPECT_EQ(metadata["encoder"].AsString(), "Lavf59.27.100");
    // Index 1 is the second keyframe, the one the text form lists at time 1.
    EXPECT_EQ(metadata["keyframes"]["filepositions"][1].AsNumber(), 18759);
}

TEST_F(InfoTest, InfoDecodesTheTypesOfOtherCodecs) {
    const struct {
        const char* file;
        std::vector<std::string> expected;
    } cases[] = {
        {"mp3.flv", {"codec             MP3", "sample rate       44100 Hz"}},
        {"pcm_u8.flv",
         {"codec             PCM", "sample rate       22050 Hz", "channels          1",
          "bits per sample   8", "keyframe index    0 entries"}},
        {"nellymoser_flv1.flv",
         {"codec             Sorenson H.263 (FLV1)", "picture           160 x 120",
          "codec             Nellymoser (NELL)"}},
    };
    // A file that info refuses ends the whole test, so later cases do not run; a line that is
    // merely missing lets the loop go on.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.file);
        const ProcessResult r = Run({"info", GeneratedMedia(c.file).string()});
        ASSERT_EQ(r.status, 0) << c.file << ": " << r.err;
        for (const std::string& line : c.expected) {
            EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
        }
    }
}

} // namespace
