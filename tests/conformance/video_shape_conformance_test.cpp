// H.264 and HEVC pictures made by FFmpeg (libx264, libx265) and rewritten by flvmeta: the
// displayed and coded size, sample and display aspect ratio and frame rate of flvsplit info
// are what ffprobe reports.
#include "tests/conformance/corpus.h"
#include "tests/tools/support/flvsplit_fixture.h"
#include "tests/tools/support/json_value.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <numeric>
#include <ostream>

namespace {

using Args = std::vector<std::string>;

// A few frames are enough: only the sequence header matters.
Args Source(const std::string& size, const std::string& rate, const Args& filters = {}) {
    // 0.4 s at 25 frames a second is 10 frames. The filters follow the input, so FFmpeg applies
    // them to the output.
    Args args = {"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=" + rate + ":duration=0.4"};
    args.insert(args.end(), filters.begin(), filters.end());
    return args;
}

// The options come after the defaults because FFmpeg takes the last value of a repeated option:
// the 4:2:2 case passes its own -pix_fmt and so overrides yuv420p.
Args X264(const Args& source, const Args& options = {}) {
    Args args = source;
    for (const char* a : {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}) {
        args.emplace_back(a);
    }
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-f", "flv"});
    return args;
}

// Makes a bare HEVC stream, not an FLV file; the entry's Wrapping::kHevc13 covers the step to FLV.
// The encoder's parameters are one argument joined by colons, such as "log-level=error:sar=14".
Args X265(const Args& source, const std::string& params = "") {
    Args args = source;
    const std::string x265 = "log-level=error" + (params.empty() ? "" : ":" + params);
    args.insert(args.end(),
                {"-c:v", "libx265", "-pix_fmt", "yuv420p", "-x265-params", x265, "-f", "hevc"});
    return args;
}

struct ShapeCase {
    CorpusEntry entry;
    bool flvmeta = false; // rewritten by `flvmeta -U`, which writes its own onMetaData
    // GoogleTest finds this by argument-dependent lookup and shows the entry's name for a failing
    // case, not the bytes of the struct.
    friend void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.entry.name; }
};

std::vector<ShapeCase> Cases() {
    return {
        {{"shape_h264_1080p.flv", X264(Source("1920x1080", "25"))}},
        {{"shape_h264_322x242.flv", X264(Source("322x242", "25"))}},
        {{"shape_h264_322x242_422.flv",
          X264(Source("322x242", "25"), {"-pix_fmt", "yuv422p", "-profile:v", "high422"})}},
        {{"shape_h264_sar_predefined.flv", X264(Source("352x288", "25", {"-vf", "setsar=16/11"}))}},
        {{"shape_h264_sar_extended.flv", X264(Source("352x288", "25", {"-vf", "setsar=64/45"}))}},
        {{"shape_h264_2997.flv", X264(Source("320x240", "30000/1001"))}},
        // No onMetaData: the rate comes from the VUI timing alone.
        {{"shape_h264_2997_no_metadata.flv",
          X264(Source("320x240", "30000/1001"), {"-flvflags", "no_metadata"})}},
        {{"shape_h264_flvmeta.flv", X264(Source("160x120", "25"))}, true},
        {{"shape_hevc_322x242.flv", X265(Source("322x242", "25")), Wrapping::kHevc13}},
        {{"shape_hevc_1080p_sar_predefined.flv", X265(Source("1920x1080", "24"), "sar=14"),
          Wrapping::kHevc13}},
        {{"shape_hevc_sar_extended_2997.flv",
          X265(Source("352x288", "30000/1001", {"-vf", "setsar=64/45"})), Wrapping::kHevc13}},
    };
}

// ffprobe's view of the first video stream, key by key.
std::map<std::string, std::string> ProbeVideo(const std::filesystem::path& file) {
    const ProcessResult r = RunFfmpeg("ffprobe", {"-select_streams", "v:0", "-show_streams", "-of",
                                                  "default=nw=1", file.string()});
    // ASSERT_EQ needs a function returning void, so a failed probe is only recorded here and the
    // map may come back empty.
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> values;
    for (const std::string& line : Lines(r.out)) {
        const std::size_t equals = line.find('=');
        // The first value of a repeated key wins, and the line is split at its first equals sign,
        // so a value may contain others.
        if (equals != std::string::npos && !values.contains(line.substr(0, equals))) {
            values[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return values;
}

// Reduces to lowest terms for comparing as text with ffprobe's ratios: 1920 and 1080 have the
// divisor 120 and give "16:9". The divisor is 0 only when both are 0, which would otherwise divide
// by zero.
std::string Ratio(std::uint64_t x, std::uint64_t y) {
    const std::uint64_t g = std::gcd(x, y);
    return g == 0 ? "0:0" : std::to_string(x / g) + ":" + std::to_string(y / g);
}

// atof stops at the slash, so "30000/1001" gives 30000 / 1001, about 29.97. A plain number has the
// denominator 1, and "0/0" gives 0.
double RationalValue(const std::string& text) {
    const std::size_t slash = text.find('/');
    const double den = slash == std::string::npos ? 1.0 : std::atof(text.c_str() + slash + 1);
    return den == 0.0 ? 0.0 : std::atof(text.c_str()) / den;
}

class VideoShapeConformanceTest : public FlvsplitTest,
                                  public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(VideoShapeConformanceTest, InfoMatchesFfprobe) {
    const MadeFile made = MakeCorpusFile(GetParam().entry, Scratch(""));
    std::filesystem::path file = made.flv;
    if (GetParam().flvmeta) {
        // flvmeta writes to a second file, so the one it reads stays as it was made.
        file = Scratch("flvmeta_" + GetParam().entry.name);
        const ProcessResult r = RunProcess({"flvmeta", "-U", made.flv.string(), file.string()});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // The elementary stream we wrapped is what ffprobe reads for HEVC (it has no CodecID 13).
    const std::map<std::string, std::string> peer = ProbeVideo(made.reference);
    // For the flvmeta case this reads the rewritten file while ffprobe's values come from the
    // reference made before it, so the rewriting must not change the reported shape.
    const ProcessResult r = Run({"info", file.string(), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::optional<JsonValue> info = ParseJson(r.out);
    ASSERT_TRUE(info) << r.out;
    const JsonValue& video = (*info)["streams"][0];
    // The checks below read the first stream, so it must be the video one.
    ASSERT_EQ(video["majorType"].AsString(), "video");

    const auto width = static_cast<std::uint64_t>(video["width"].AsNumber());
    const auto height = static_cast<std::uint64_t>(video["height"].AsNumber());
    // at() throws when ffprobe gave no such key, which fails the test rather than comparing with
    // an empty string.
    EXPECT_EQ(std::to_string(width), peer.at("width"));
    EXPECT_EQ(std::to_string(height), peer.at("height"));
    // Decoders allocate by the coded size; FFmpeg's coded_width and coded_height are its own
    // aligned sizes for some codecs, so only the containment is compared.
    EXPECT_GE(video["codedWidth"].AsNumber(), static_cast<double>(width));
    EXPECT_GE(video["codedHeight"].AsNumber(), static_cast<double>(height));
    const auto aspectX = static_cast<std::uint64_t>(video["aspectX"].AsNumber());
    const auto aspectY = static_cast<std::uint64_t>(video["aspectY"].AsNumber());
    EXPECT_EQ(Ratio(aspectX, aspectY), peer.at("display_aspect_ratio"));
    // The sample ratio is the display ratio divided by width over height. For 352x288 shown at
    // 16:9 that is 16 * 288 : 9 * 352, or 4608:3168, which reduces to 16:11, the value set with
    // setsar.
    EXPECT_EQ(Ratio(aspectX * height, aspectY * width), peer.at("sample_aspect_ratio"));
    // The tolerance accepts 30000/1001 rounded to 29.97 but not 30, which is 0.03 away.
    EXPECT_NEAR(video["frameRate"].AsNumber(), RationalValue(peer.at("r_frame_rate")), 0.001);
}

INSTANTIATE_TEST_SUITE_P(Corpus, VideoShapeConformanceTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) {
                             // GoogleTest allows no dot in a test name, so the name is cut at the
                             // first one: shape_h264_1080p.flv becomes shape_h264_1080p. What
                             // comes before the dot must therefore be unique among the cases.
                             const std::string& name = info.param.entry.name;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
