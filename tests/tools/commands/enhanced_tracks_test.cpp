// flvsplit info and packets over an enhanced file of three tracks: each pin's kind and track
// id, the colorInfo's HDR values in text and JSON, and every track's samples on its own pin.
#include "flv/enhanced_flv_format.h"
#include "tests/flv/enhanced_codec_samples.h"
#include "tests/support/enhanced_flv_builder.h"
#include "tests/support/flv_builder.h"
#include "tests/tools/support/flvsplit_fixture.h"
#include "tests/tools/support/json_value.h"

namespace {

using flvtest::Bytes;
namespace amf = flvtest::amf;

// Builds a small enhanced FLV file in memory, writes it to the scratch directory and checks how
// info and packets report it. ThreeTracks puts together one AV1 track and two Opus tracks from the
// helpers above it, and the fixture's File saves the result and returns the path to pass to Run.
// The expected values in the tests repeat numbers chosen in those helpers: the colour values, the
// name Commentary, the frame sizes and the 20 ms step. A change to the helpers therefore needs a
// matching change in the tests.
constexpr std::uint32_t kOpusFrameMs = 20;
constexpr int kOpusFrames = 3;

// Leaves out green, blue and the white point's y on purpose: the tests check that info shows a
// missing value as "-" in text and omits it from JSON.
Bytes Hdr10() {
    return flvtest::ColorInfoMetadata(
        {{"colorConfig", amf::Object({{"bitDepth", amf::Number(10)},
                                      {"colorPrimaries", amf::Number(9)},
                                      {"transferCharacteristics", amf::Number(16)},
                                      {"matrixCoefficients", amf::Number(9)}})},
         {"hdrCll", amf::Object({{"maxFall", amf::Number(400)}, {"maxCLL", amf::Number(1000)}})},
         {"hdrMdcv", amf::Object({{"redX", amf::Number(0.708)},
                                  {"redY", amf::Number(0.292)},
                                  {"whitePointX", amf::Number(0.3127)},
                                  {"maxLuminance", amf::Number(1000)},
                                  {"minLuminance", amf::Number(0.0001)}})}});
}

// Wraps one track's payload in a multitrack message of the one-track kind. The same wrapper serves
// sequence starts and coded frames; only packetType and the payload differ.
Bytes OpusOnTrack(std::uint8_t trackId, std::uint8_t packetType, const Bytes& payload) {
    flvtest::EnhancedMessage message;
    message.packetType = packetType;
    message.multitrackType = kOneTrack;
    message.packets = {{kFourccOpus, trackId, payload, 0}};
    return flvtest::EnhancedAudioBody(message);
}

// AV1 on track 0 with an HDR10 colorInfo, Opus on tracks 0 and 1 (one message per track, as
// OBS writes them), the second named by the track info map.
Bytes ThreeTracks() {
    flvtest::FlvBuilder flv;
    // The map has an entry for track 1 alone, so track 0 must keep the plain pin name "Audio"
    // while the second becomes "Audio 2 (Commentary)".
    flv.Script("onMetaData",
               {{"audioTrackIdInfoMap",
                 amf::Object({{"1", amf::Object({{"name", amf::String("Commentary")}})}})}});
    flv.Tag(kFlvTagVideo, 0,
            flvtest::EnhancedVideoBody(kFlvFrameKey, kVideoSequenceStart, kFourccAv01,
                                       enhancedtest::kAv1c));
    flv.Tag(kFlvTagVideo, 0,
            flvtest::EnhancedVideoBody(kFlvFrameCommand, kVideoMetadata, kFourccAv01, Hdr10()));
    // Each track gets its own sequence start, and both come before the first coded frame, since a
    // decoder needs the configuration before the data.
    for (std::uint8_t track = 0; track < 2; ++track) {
        flv.Tag(kFlvTagAudio, 0, OpusOnTrack(track, kAudioSequenceStart, enhancedtest::kOpusHead));
    }
    flv.Tag(kFlvTagVideo, 0,
            flvtest::EnhancedVideoBody(kFlvFrameKey, kVideoCodedFrames, kFourccAv01,
                                       enhancedtest::kAv1KeyUnit));
    // Both tracks use the same times, 0, 20 and 40 ms, but no size occurs twice: track 0 has 10,
    // 12 and 14 bytes, track 1 has 11, 13 and 15. A sample delivered to the wrong pin therefore
    // shows up by its size.
    for (int i = 0; i < kOpusFrames; ++i) {
        for (std::uint8_t track = 0; track < 2; ++track) {
            // Sizes tell the tracks apart: 10 + track + 2 * frame bytes.
            const Bytes frame(static_cast<std::size_t>(10 + track + 2 * i), 0xFC);
            flv.Tag(kFlvTagAudio, static_cast<std::uint32_t>(i) * kOpusFrameMs,
                    OpusOnTrack(track, kAudioCodedFrames, frame));
        }
    }
    return flv.Build();
}

class EnhancedTracksTest : public FlvsplitTest {
protected:
    std::string File() const {
        const std::filesystem::path path = Scratch("three_tracks.flv");
        const Bytes bytes = ThreeTracks();
        WriteFile(path, std::string(bytes.begin(), bytes.end()));
        return path.string();
    }
};

TEST_F(EnhancedTracksTest, InfoShowsKindTrackIdAndHdrValues) {
    const ProcessResult r = Run({"info", File()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The first three texts run over several lines, so they tie a kind and a track id to the pin
    // directly above them. Searching for each line alone would also pass if the values were listed
    // under the wrong pin.
    for (const char* expected :
         {"Pin Video\n  kind              video\n  track id          0\n",
          "Pin Audio\n  kind              audio\n  track id          0\n",
          "Pin Audio 2 (Commentary)\n  kind              audio\n  track id          1\n",
          "colour info       primaries 9, transfer 16, matrix 9, bit depth 10 (H.273 values)",
          "mastering display red (0.708, 0.292), green (-, -), blue (-, -), white (0.3127, -), "
          "luminance 1000 max, 0.0001 min",
          "light level       MaxCLL 1000, MaxFALL 400"}) {
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
    }
}

TEST_F(EnhancedTracksTest, InfoJsonGivesKindTrackIdAndColorInfo) {
    const ProcessResult r = Run({"info", File(), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::optional<JsonValue> info = ParseJson(r.out);
    ASSERT_TRUE(info) << r.out;
    const JsonValue& streams = (*info)["streams"];
    ASSERT_EQ(streams.AsArray().size(), 3u);
    const struct {
        const char* pin;
        const char* kind;
        double trackId;
    } pins[] = {{"Video", "video", 0}, {"Audio", "audio", 0}, {"Audio 2 (Commentary)", "audio", 1}};
    for (std::size_t i = 0; i < std::size(pins); ++i) {
        SCOPED_TRACE(pins[i].pin);
        EXPECT_EQ(streams[i]["pin"].AsString(), pins[i].pin);
        EXPECT_EQ(streams[i]["kind"].AsString(), pins[i].kind);
        EXPECT_EQ(streams[i]["trackId"].AsNumber(), pins[i].trackId);
    }
    const JsonValue& color = streams[0]["colorInfo"];
    EXPECT_EQ(color["transferCharacteristics"].AsNumber(), 16);
    EXPECT_EQ(color["maxCLL"].AsNumber(), 1000);
    EXPECT_EQ(color["maxFall"].AsNumber(), 400);
    EXPECT_EQ(color["redY"].AsNumber(), 0.292);
    // Exact equality holds only if the number survives being written as text and parsed again, so
    // this also checks that the JSON keeps enough digits.
    EXPECT_EQ(color["minLuminance"].AsNumber(), 0.0001);
    EXPECT_FALSE(color.AsObject().contains("greenX")) << "a value the file does not give";
    EXPECT_TRUE(streams[1]["colorInfo"].IsNull());
}

TEST_F(EnhancedTracksTest, PacketsListEveryTrackOnItsPin) {
    const ProcessResult r = Run({"packets", File(), "--format", "csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Grouped by the text before the first comma, the pin name, because the order of rows is fixed
    // within a pin but not between pins.
    std::map<std::string, std::vector<std::string>> rows;
    for (const std::string& line : Lines(r.out)) {
        rows[line.substr(0, line.find(','))].push_back(line);
    }
    ASSERT_EQ(rows["Video"].size(), 1u) << r.out;
    EXPECT_TRUE(rows["Video"][0].starts_with("Video,0,")) << rows["Video"][0];
    for (std::uint8_t track = 0; track < 2; ++track) {
        const std::string pin = track == 0 ? "Audio" : "Audio 2 (Commentary)";
        SCOPED_TRACE(pin);
        // Must stop the test on a mismatch, as the loop below indexes the rows. A pin missing from
        // the output gives an empty list here, since operator[] creates the entry.
        ASSERT_EQ(rows[pin].size(), std::size_t{kOpusFrames}) << r.out;
        for (int i = 0; i < kOpusFrames; ++i) {
            // Start times are in units of 100 ns, 10,000 to the millisecond: frame 2 starts at 2 *
            // 20 * 10000 = 400000.
            const std::string start = std::to_string(i * kOpusFrameMs * 10000);
            const std::string size = std::to_string(10 + track + 2 * i);
            EXPECT_TRUE(rows[pin][i].starts_with(pin + "," + start + ",")) << rows[pin][i];
            // The commas on both sides make the size match a whole field, so 10 is not found
            // inside a longer number.
            EXPECT_NE(rows[pin][i].find("," + size + ","), std::string::npos) << rows[pin][i];
        }
    }
}

} // namespace
