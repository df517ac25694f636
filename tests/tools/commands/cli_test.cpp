// The command line: help, version, usage errors, and the one-line errors for files that
// cannot be used, for every subcommand that takes a file.
#include "tests/tools/support/flvsplit_fixture.h"

#include <unistd.h>

namespace {

// Runs flvsplit with whole argument lists and checks the exit status, the standard output and the
// error text together. Status 0 means success, 2 a mistake in the arguments and 1 a file that
// cannot be used, so the tests for the last two differ in what they vary: the first keeps a good
// sample and changes the arguments, the second keeps the arguments simple and changes the file.
// Unusable files are made in the scratch directory, several of them by cutting or altering the
// bytes of the sample. The commands listed here are the ones that the loops over bad files run.
const char* const kFileCommands[] = {"info", "packets", "extract", "render"};

using CliTest = FlvsplitTest;

TEST_F(CliTest, HelpAndVersion) {
    const ProcessResult version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("flvsplit ")) << version.out;
    EXPECT_EQ(Lines(version.out).size(), 1u);

    const ProcessResult help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* command : {"info", "packets", "extract", "register", "unregister", "render"}) {
        SCOPED_TRACE(::testing::Message() << command);
        // The spaces on both sides make this match a command's own entry in the list: "  register
        // " is not found inside "  unregister ", so each of the two has to be listed.
        EXPECT_NE(help.out.find(std::string("  ") + command + " "), std::string::npos) << command;
        for (const char* flag : {"--help", "-h"}) {
            SCOPED_TRACE(::testing::Message() << flag);
            const ProcessResult own = Run({command, flag});
            EXPECT_EQ(own.status, 0) << command;
            EXPECT_TRUE(own.out.starts_with(std::string("usage: flvsplit ") + command)) << own.out;
            EXPECT_EQ(own.err, "");
        }
    }
    // What extract writes for the codecs without a standard elementary form is explained.
    EXPECT_NE(Run({"extract", "--help"}).out.find(".raw"), std::string::npos);
}

TEST_F(CliTest, BadUsageExitsWithTwoAndAHint) {
    // A usable file, so that a row which names it can fail only because of its other arguments.
    const std::string sample = SampleFile().string();
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "no command given"},
        {{"play"}, "unknown command 'play'"},
        {{"--verbose"}, "unknown option '--verbose'"},
        {{"info"}, "missing operand"},
        {{"info", sample, sample}, "unexpected operand"},
        {{"info", sample, "--json=yes"}, "'--json' takes no value"},
        {{"packets", sample, "--format"}, "'--format' needs a value"},
        {{"packets", sample, "--format", "xml"}, "--format must be"},
        {{"packets", sample, "--start", "-1"}, "--start needs seconds"},
        {{"packets", sample, "--start=1,5"}, "--start needs seconds"},
        {{"packets", sample, "--stop", "nan"}, "--stop needs seconds"},
        {{"packets", sample, "--start", "2", "--stop", "1"}, "--stop must come after --start"},
        {{"packets", sample, "--rate", "0"}, "--rate needs"},
        {{"packets", sample, "--rate=-2"}, "--rate needs"},
        {{"packets", sample, "--bogus"}, "unknown option '--bogus'"},
        {{"extract", sample, "-o"}, "'-o' needs a value"},
        {{"register", sample}, "unexpected operand"},
        {{"render"}, "missing operand"},
        {{"render", sample, "--module", "x"}, "unknown option '--module'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.message);
        const ProcessResult r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        // Nothing may reach standard output on a usage error, so a program reading it through a
        // pipe does not take the message for data.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Only the start of the hint is matched, which leaves free what follows the program name.
        EXPECT_NE(r.err.find("Try 'flvsplit"), std::string::npos) << r.err;
    }
}

TEST_F(CliTest, OptionsTakeBothGnuForms) {
    const std::string sample = SampleFile().string();
    // The two runs also place the options differently, before, after and around the operand, so
    // the order of options and operand must not matter either.
    const ProcessResult spaced = Run({"packets", "--format", "csv", sample, "--start", "1.5"});
    const ProcessResult joined = Run({"packets", sample, "--start=1.5", "--format=csv"});
    ASSERT_EQ(spaced.status, 0) << spaced.err;
    // The number of lines and the header are compared, not the whole text, because the order of
    // rows between pins depends on the threads and may differ from run to run.
    EXPECT_EQ(Lines(spaced.out).size(), Lines(joined.out).size());
    EXPECT_EQ(Lines(spaced.out).front(), Lines(joined.out).front());
    // "--" ends the options: a file may begin with a dash.
    const std::filesystem::path dashed = Scratch("-sample.flv");
    std::filesystem::copy_file(SampleFile(), dashed);
    const ProcessResult afterDashes = Run({"info", "--", dashed.string()});
    EXPECT_EQ(afterDashes.status, 0) << afterDashes.err;
}

TEST_F(CliTest, FilesThatCannotBeUsedGiveOneLineAndStatusOne) {
    const std::string sample = ReadFile(SampleFile());
    WriteFile(Scratch("text.flv"), "this is not a video\n");
    WriteFile(Scratch("empty.flv"), "");
    // Six bytes are fewer than the 9 of the FLV header, so the signature is right but the header
    // is incomplete.
    WriteFile(Scratch("header.flv"), sample.substr(0, 6));
    // Changes just the fourth byte, the version, and keeps everything after it, so the version
    // alone must cause the refusal.
    WriteFile(Scratch("version2.flv"), "FLV\x02" + sample.substr(4));
    // Cut before a whole audio or video tag: inside the first tag's header (onMetaData), and
    // inside the header of the tag after it.
    WriteFile(Scratch("cut_header.flv"), sample.substr(0, 9 + 4 + 6));
    // The first tag starts at byte 13, after the 9-byte header and a 4-byte PreviousTagSize. Byte
    // 13 is its type and bytes 14 to 16 hold its data size, high byte first: 00 01 2C is 300.
    // Without the casts, a byte of 0x80 or more would be negative where char is signed and spoil
    // the sum.
    const std::size_t scriptSize = (static_cast<unsigned char>(sample[14]) << 16) |
                                   (static_cast<unsigned char>(sample[15]) << 8) |
                                   static_cast<unsigned char>(sample[16]);
    // With a data size of 300 this keeps 9 + 4 + 11 + 300 + 4 + 6 = 334 bytes: the whole script
    // tag, its PreviousTagSize and 6 of the 11 header bytes of the next tag.
    WriteFile(Scratch("cut_media.flv"), sample.substr(0, 9 + 4 + 11 + scriptSize + 4 + 6));
    std::filesystem::create_directory(Scratch("folder.flv"));
    const struct {
        std::string file;
        const char* reason;
    } cases[] = {
        {Scratch("missing.flv").string(), "no such file"},
        {Scratch("folder.flv").string(), "is a directory"},
        {Scratch("text.flv").string(), "not an FLV file"},
        {Scratch("version2.flv").string(), "not an FLV file"},
        {Scratch("empty.flv").string(), "an empty file"},
        {Scratch("header.flv").string(), "truncated"},
        {Scratch("cut_header.flv").string(), "before its first whole audio or video tag"},
        {Scratch("cut_media.flv").string(), "before its first whole audio or video tag"},
    };
    for (const char* command : kFileCommands) {
        SCOPED_TRACE(::testing::Message() << command);
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << "row " << &c - &cases[0]);
            const ProcessResult r = Run({command, c.file});
            EXPECT_FAILS_WITH(r, 1, c.file);
            EXPECT_NE(r.err.find(c.reason), std::string::npos) << command << ": " << r.err;
        }
    }
}

TEST_F(CliTest, AnUnreadableFileIsNamed) {
    // Permission bits do not stop root from reading, so the commands would succeed and the test
    // would fail for no fault of theirs. The effective user is the one that file access is checked
    // against.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    const std::filesystem::path locked = Scratch("locked.flv");
    std::filesystem::copy_file(SampleFile(), locked);
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    for (const char* command : kFileCommands) {
        SCOPED_TRACE(::testing::Message() << command);
        const ProcessResult r = Run({command, locked.string()});
        EXPECT_FAILS_WITH(r, 1, locked.string());
        EXPECT_NE(r.err.find("permission denied"), std::string::npos) << r.err;
    }
}

TEST_F(CliTest, AFileWithNoStreamTheSplitterKnowsIsRefused) {
    // An FLV header and one script tag: nothing to offer.
    const std::string sample = ReadFile(SampleFile());
    // The 13 bytes are the FLV header and the first PreviousTagSize, so the file ends exactly
    // where a first tag would begin. No tag is cut, which is why the expected reason differs from
    // that for cut_header.flv, which has 6 bytes more.
    std::string onlyHeader = sample.substr(0, 13);
    WriteFile(Scratch("nothing.flv"), onlyHeader);
    const ProcessResult r = Run({"info", Scratch("nothing.flv").string()});
    EXPECT_FAILS_WITH(r, 1, Scratch("nothing.flv").string());
    EXPECT_NE(r.err.find("no audio or video stream"), std::string::npos) << r.err;
}

} // namespace
