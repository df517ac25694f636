// The progress bar: drawn on a terminal only.
#include "tests/tools/support/flvsplit_fixture.h"

namespace {

using ProgressTest = FlvsplitTest;

TEST_F(ProgressTest, AProgressBarOnlyOnATerminal) {
    // Without a terminal (every other test), stderr stays empty; under script(1) stderr is a
    // terminal and the bar is drawn, then cleared. The sample plays at full speed, so the bar
    // shows at least its first state.
    const ProcessResult quiet =
        Run({"extract", SampleFile().string(), "-o", Scratch("a").string()});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    if (RunProcess({"sh", "-c", "command -v script"}).status != 0) {
        GTEST_SKIP() << "script(1) is not installed";
    }
    const std::string command = std::string("\"") + VT_FLVSPLIT_PROGRAM + "\" extract \"" +
                                SampleFile().string() + "\" -o \"" + Scratch("b").string() +
                                "\" >/dev/null";
    const ProcessResult onTerminal = RunProcess({"script", "-qec", command, "/dev/null"},
                                                {{"VT_REGISTRY_FILE", RegistryFile().string()}});
    ASSERT_EQ(onTerminal.status, 0) << onTerminal.out << onTerminal.err;
    EXPECT_NE(onTerminal.out.find("%"), std::string::npos) << onTerminal.out;
    EXPECT_NE(onTerminal.out.find("\r["), std::string::npos) << onTerminal.out;
}

} // namespace
