// flvsplit --trace: the splitter's trace lines on stderr, stdout as without it.
#include "tests/support/flv_builder.h"
#include "tests/tools/support/flvsplit_fixture.h"

#include <algorithm>

namespace {

using flvtest::Bytes;

// The lines of stderr that come from the splitter's trace.
std::vector<std::string> TraceLines(const std::string& err) {
    std::vector<std::string> lines = Lines(err);
    // Other messages on stderr don't count as trace, so the checks below hold whatever else the
    // program prints there.
    std::erase_if(lines, [](const std::string& line) { return !line.starts_with("vtflv: "); });
    return lines;
}

using TraceOptionTest = FlvsplitTest;

TEST_F(TraceOptionTest, TraceShowsTheSplittersLinesOnStderrAndLeavesStdoutAlone) {
    const Bytes mp3Frame = {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0};
    flvtest::FlvBuilder b;
    b.Audio(0, kFlvSoundMp3, 3, 1, 1, mp3Frame);
    // A tag of type 0x0F between two good audio tags at 0 and 52 ms, so the splitter has something
    // to report and can go on afterwards. The returned position is kept for the expected line.
    const std::size_t damaged = b.Tag(0x0F, 26, Bytes(20, 0x11));
    b.Audio(52, kFlvSoundMp3, 3, 1, 1, mp3Frame);
    const Bytes bytes = b.Build();
    const std::string file = Scratch("damaged.flv").string();
    WriteFile(file, std::string(bytes.begin(), bytes.end()));

    // The user's own setting must not reach the run without the option.
    const EnvironmentChanges unset = {{"VT_FLV_TRACE", std::nullopt}};
    const ProcessResult plain = Run({"packets", file}, unset);
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(TraceLines(plain.err).empty()) << plain.err;

    // The tag itself starts after the previous-tag-size field, hence the addition. The rest
    // follows from the Tag call: 0x0F is printed as 15, with its time of 26 ms and its 20 payload
    // bytes.
    const std::string expected = "vtflv: tag at byte " +
                                 std::to_string(damaged + kFlvPreviousTagSizeBytes) +
                                 " (26 ms): unknown type 15; its 20 bytes are skipped";
    // The option must work both before the command and after its operand.
    const std::vector<std::string> placements[] = {{"--trace", "packets", file},
                                                   {"packets", file, "--trace"}};
    for (const auto& args : placements) {
        SCOPED_TRACE(args.front());
        const ProcessResult traced = Run(args, unset);
        ASSERT_EQ(traced.status, 0) << traced.err;
        // Compared with the run without the option, so a trace line that strayed into stdout would
        // fail here.
        EXPECT_EQ(traced.out, plain.out);
        const std::vector<std::string> lines = TraceLines(traced.err);
        // The whole line must match, but other trace lines may stand around it.
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << traced.err;
    }
}

TEST_F(TraceOptionTest, TraceIsInTheHelp) {
    EXPECT_NE(Run({"--help"}).out.find("--trace"), std::string::npos);
    // The option is listed in the general help and again in each of these commands' own.
    for (const char* command : {"info", "packets", "extract", "render"}) {
        SCOPED_TRACE(command);
        EXPECT_NE(Run({command, "--help"}).out.find("--trace"), std::string::npos);
    }
}

} // namespace
