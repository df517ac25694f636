// Continuous time through the built program: files joined with cat played through with the
// join marked D, the --repair-forward-jumps option of the commands that open a file, and the
// thresholds of the module's INI file.
#include "platform/sdk/reference_time_units.h"
#include "tests/support/flv_builder.h"
#include "tests/tools/support/flvsplit_fixture.h"
#include "tests/tools/support/json_value.h"

#include <map>
#include <sstream>

namespace {

using flvtest::Bytes;

struct Sample {
    long long start = 0;
    bool discontinuity = false;
};

// The samples of `packets --format csv` by pin, in arrival order.
std::map<std::string, std::vector<Sample>> SamplesByPin(const std::string& csv) {
    std::map<std::string, std::vector<Sample>> pins;
    const std::vector<std::string> lines = Lines(csv);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> f;
        std::istringstream in(lines[i]);
        for (std::string field; std::getline(in, field, ',');) {
            f.push_back(field);
        }
        if (f.size() >= 6 && !f[1].empty()) {
            pins[f[0]].push_back({std::stoll(f[1]), f[5] == "1"});
        }
    }
    return pins;
}

// Two seconds of Sorenson H.263 key frames and MP3, an hour's leap, two seconds more.
std::string FileWithAForwardJump() {
    const Bytes picture = {0x00, 0x00, 0x80, 0x01, 0x80, 0x00};
    const Bytes mp3 = {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0};
    flvtest::FlvBuilder b;
    for (const std::uint32_t part : {0u, 3'600'000u}) {
        for (std::uint32_t t = 0; t < 2000; t += 100) {
            b.Video(part + t, kFlvFrameKey, kFlvCodecSorensonH263, picture);
            b.Audio(part + t + 50, kFlvSoundMp3, 3, 1, 1, mp3);
        }
    }
    const Bytes bytes = b.Build();
    return std::string(bytes.begin(), bytes.end());
}

constexpr long long kHour = 3600 * kReferenceTimePerSecond;

class TimeRepairTest : public FlvsplitTest {
protected:
    // The last video sample's start in `packets` with these extra arguments.
    long long LastVideoStart(const std::filesystem::path& file,
                             const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"packets", file.string(), "--format", "csv"};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProcessResult r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        const auto pins = SamplesByPin(r.out);
        const auto video = pins.find("Video");
        return video == pins.end() || video->second.empty() ? -1 : video->second.back().start;
    }
};

TEST_F(TimeRepairTest, FilesJoinedWithCatPlayThroughWithTheJoinMarkedAsADiscontinuity) {
    const std::string one = ReadFile(GeneratedMedia("h264_aac.flv"));
    const std::filesystem::path joined = Scratch("joined.flv");
    WriteFile(joined, one + one);

    const ProcessResult packets = Run({"packets", joined.string(), "--format", "csv"});
    ASSERT_EQ(packets.status, 0) << packets.err;
    const auto pins = SamplesByPin(packets.out);
    ASSERT_EQ(pins.size(), 2u);
    for (const auto& [pin, samples] : pins) {
        SCOPED_TRACE(pin);
        // The segment's first sample and the first after the join, nothing else.
        std::vector<std::size_t> marked;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (samples[i].discontinuity) {
                marked.push_back(i);
            }
        }
        ASSERT_EQ(marked.size(), 2u);
        EXPECT_EQ(marked[0], 0u);
        EXPECT_EQ(marked[1], samples.size() / 2);
        // The second file continues after the first, at the first's spacing.
        const std::size_t half = samples.size() / 2;
        const long long shift = samples[half].start - samples[0].start;
        EXPECT_GT(shift, samples[half - 1].start - samples[0].start);
        EXPECT_EQ(samples.back().start - shift, samples[half - 1].start);
    }

    // The metadata's duration is the first file's; its stated file size tells that the
    // file goes on, and the duration becomes the played span.
    const ProcessResult single = Run({"info", GeneratedMedia("h264_aac.flv").string(), "--json"});
    const ProcessResult both = Run({"info", joined.string(), "--json"});
    ASSERT_EQ(both.status, 0) << both.err;
    const double oneSpan = (*ParseJson(single.out))["durationSeconds"].AsNumber();
    const double bothSpan = (*ParseJson(both.out))["durationSeconds"].AsNumber();
    EXPECT_NEAR(bothSpan, 2 * oneSpan, 0.1 * oneSpan);

    // The timeline shows the join where playback makes it, with the offset.
    const ProcessResult timeline = Run({"timeline", joined.string(), "--format", "json"});
    ASSERT_EQ(timeline.status, 0) << timeline.err;
    const std::optional<JsonValue> parsed = ParseJson(timeline.out);
    ASSERT_TRUE(parsed);
    int joins = 0;
    for (const JsonValue& event : (*parsed)["events"].AsArray()) {
        if (event["kind"].AsString() == "next-file") {
            ++joins;
            EXPECT_GT(event["offsetMs"].AsNumber(), 0.9 * oneSpan * 1000);
            // The first media tag of the second file, after its metadata and sequence headers.
            EXPECT_GT(event["position"].AsNumber(), static_cast<double>(one.size()));
            EXPECT_LT(event["position"].AsNumber(), static_cast<double>(one.size() + 1000));
        }
    }
    EXPECT_EQ(joins, 1);
}

TEST_F(TimeRepairTest, TheForwardJumpOptionClosesUpAJumpWhenAskedAndOnlyThen) {
    const std::filesystem::path file = Scratch("jump.flv");
    WriteFile(file, FileWithAForwardJump());
    struct Case {
        std::vector<std::string> args;
        bool closed;
    };
    const Case cases[] = {
        {{}, false},
        {{"--repair-forward-jumps"}, true},
        {{"--repair-forward-jumps=60"}, true},
        {{"--repair-forward-jumps=7200"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "no option" : c.args.front());
        const long long last = LastVideoStart(file, c.args);
        EXPECT_EQ(last < kHour, c.closed) << last;
        std::vector<std::string> info = {"info", file.string(), "--json"};
        info.insert(info.end(), c.args.begin(), c.args.end());
        const ProcessResult r = Run(info);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ((*ParseJson(r.out))["durationSeconds"].AsNumber() < 3600, c.closed);
    }
    for (const char* bad : {"--repair-forward-jumps=0", "--repair-forward-jumps=abc",
                            "--repair-forward-jumps=-5", "--repair-forward-jumps=3000000"}) {
        SCOPED_TRACE(bad);
        const ProcessResult r = Run({"packets", file.string(), bad});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("--repair-forward-jumps"), std::string::npos) << r.err;
    }
    // The value goes only with "=": a separate word is the command's operand.
    EXPECT_EQ(Run({"info", "--repair-forward-jumps", "5", file.string()}).status, 2);
    for (const char* command : {"extract", "render", "timeline"}) {
        SCOPED_TRACE(command);
        const ProcessResult help = Run({command, "--help"});
        EXPECT_NE(help.out.find("--repair-forward-jumps[=S]"), std::string::npos);
    }
}

TEST_F(TimeRepairTest, TheModulesIniFileSetsTheThresholdsAndTheOptionComesFirst) {
    const std::filesystem::path file = Scratch("jump.flv");
    WriteFile(file, FileWithAForwardJump());
    const std::filesystem::path folder = Scratch("module");
    std::filesystem::create_directory(folder);
    const std::filesystem::path module = folder / "VTFLVSplitter.ax";
    std::filesystem::copy_file(ModuleFile(), module);
    WriteFile(folder / "VTFLVSplitter.ini", "[TimeLine]\nForwardJumpRepairMs=5000\n");
    EXPECT_LT(LastVideoStart(file, {"--module", module.string()}), kHour);
    EXPECT_GT(LastVideoStart(file, {"--module", module.string(), "--repair-forward-jumps=7200"}),
              kHour);

    // A reset of 3 s is repaired by default and kept under a threshold of 5 s.
    const Bytes picture = {0x00, 0x00, 0x80, 0x01, 0x80, 0x00};
    flvtest::FlvBuilder b;
    for (const std::uint32_t t : {10'000u, 10'500u, 11'000u, 8000u, 8500u}) {
        b.Video(t, kFlvFrameKey, kFlvCodecSorensonH263, picture);
    }
    const Bytes reset = b.Build();
    const std::filesystem::path resetFile = Scratch("reset.flv");
    WriteFile(resetFile, std::string(reset.begin(), reset.end()));
    EXPECT_EQ(LastVideoStart(resetFile, {}), 1501 * kReferenceTimePerMs);
    WriteFile(folder / "VTFLVSplitter.ini", "[TimeLine]\nBackwardJumpRepairMs=5000\n");
    EXPECT_EQ(LastVideoStart(resetFile, {"--module", module.string()}), 1000 * kReferenceTimePerMs)
        << "playback ends at the reset kept: its times lie before the origin";
}

} // namespace
