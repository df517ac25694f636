// The paths flvsplit takes from its command line: whatever the input is called and whatever
// the output directory holds, extract writes only inside that directory, and an input that
// is no file (a FIFO, a device) is refused without being read.
#include "tests/tools/support/flvsplit_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Every entry below `root`, as paths relative to it (links not followed).
std::set<std::string> Tree(const fs::path& root) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        names.insert(fs::relative(entry.path(), root).string());
    }
    return names;
}

class FlvsplitPathsTest : public FlvsplitTest {};

TEST_F(FlvsplitPathsTest, OutputNamesDerivedFromTheInputStayInTheDirectory) {
    const fs::path out = Scratch("out");
    fs::create_directories(Scratch("in/deeper"));
    // Names whose stems look like paths or like nothing at all.
    for (const char* name : {"..flv", "...flv", "-.flv", ".flv", "a b.flv", "x.."}) {
        SCOPED_TRACE(::testing::Message() << name);
        const fs::path input = Scratch("in/deeper") / name;
        fs::copy_file(SampleFile(), input, fs::copy_options::overwrite_existing);
        const fs::path dotted = Scratch("in/deeper/../deeper") / name; // "../" in the path
        const ProcessResult r = Run({"extract", "-o", out.string(), "--", dotted.string()});
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        for (const std::string& written : Tree(out)) {
            EXPECT_EQ(written.find('/'), std::string::npos) << written;
        }
        fs::remove(input);
    }
    // Nothing was written beside the inputs or anywhere else in the scratch tree.
    EXPECT_EQ(Tree(Scratch("in")), (std::set<std::string>{"deeper"}));
}

TEST_F(FlvsplitPathsTest, ALinkInTheDirectoryIsReplacedNotFollowed) {
    const fs::path out = Scratch("out");
    fs::create_directories(out);
    const fs::path victim = Scratch("victim");
    WriteFile(victim, "keep");
    // The final names and the temporary names beside them, as links to the victim.
    for (const char* name : {"sample.video.h264", "sample.audio.aac", ".sample.video.h264.partial0",
                             ".sample.audio.aac.partial0"}) {
        fs::create_symlink(victim, out / name);
    }
    const ProcessResult r = Run({"extract", SampleFile().string(), "-o", out.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(victim), "keep");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / "sample.video.h264")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / "sample.audio.aac")));
}

TEST_F(FlvsplitPathsTest, InputsThatAreNoFilesAreRefusedUnread) {
    const fs::path fifo = Scratch("fifo.flv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& input : {fifo, fs::path("/dev/zero"), Scratch("")}) {
        SCOPED_TRACE(::testing::Message() << input);
        EXPECT_EQ(Run({"info", input.string()}).status, 1) << input;
        EXPECT_EQ(Run({"packets", input.string()}).status, 1) << input;
        EXPECT_EQ(Run({"extract", input.string(), "-o", Scratch("out").string()}).status, 1)
            << input;
    }
    EXPECT_FALSE(fs::exists(Scratch("out")));
}

} // namespace
