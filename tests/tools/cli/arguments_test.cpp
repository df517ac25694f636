// flvsplit's argument parsing: GNU forms, errors, seconds and rates.
#include "tools/cli/arguments.h"
#include "tools/cli/option_values.h"

#include <gtest/gtest.h>

namespace {

// Calls the argument parser and the number converters directly and compares what they return, with
// no media file involved. The table here feeds Parse, which two of the tests share; the test of
// optional values passes a table of its own, because it needs an option with the fourth field set.
// Failure shows as an empty result, and for the parser also as a message in error.
const std::vector<OptionSpec> kSpecs = {
    {"start", 0, true}, {"hash", 0, false}, {"output", 'o', true}, {"help", 'h', false}};

std::optional<ParsedArguments> Parse(std::vector<std::string> args, std::string& error) {
    return ParseArguments(args, kSpecs, error);
}

TEST(ArgumentsTest, GnuForms) {
    std::string error;
    const auto parsed =
        Parse({"--start", "1.5", "FILE", "--hash", "-o", "dir", "--", "--hash"}, error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->Value("start"), "1.5");
    EXPECT_TRUE(parsed->Has("hash"));
    EXPECT_FALSE(parsed->Value("hash")); // a flag has no value
    EXPECT_EQ(parsed->Value("output"), "dir");
    EXPECT_EQ(parsed->Operands(), (std::vector<std::string>{"FILE", "--hash"}));

    // An empty value and no value are different results: "--start=" replaces the earlier 2 with an
    // empty string, while a flag yields no value at all. A lone "-" is an operand, not an option.
    const auto joined = Parse({"--start=2", "-odir", "-", "--start=", "-h"}, error);
    ASSERT_TRUE(joined) << error;
    EXPECT_EQ(joined->Value("start"), ""); // the last occurrence counts
    EXPECT_EQ(joined->Value("output"), "dir");
    EXPECT_TRUE(joined->Has("help"));
    EXPECT_EQ(joined->Operands(), (std::vector<std::string>{"-"}));
    EXPECT_FALSE(joined->Has("hash"));
}

TEST(ArgumentsTest, AnOptionalValueComesOnlyAfterAnEqualsSign) {
    const std::vector<OptionSpec> options = {{"repair", 0, false, true}, {"hash", 0, false}};
    std::string error;
    const auto bare = ParseArguments(std::vector<std::string>{"--repair", "5"}, options, error);
    ASSERT_TRUE(bare) << error;
    EXPECT_TRUE(bare->Has("repair"));
    EXPECT_FALSE(bare->Value("repair"));
    EXPECT_EQ(bare->Operands(), std::vector<std::string>{"5"});
    const auto given = ParseArguments(std::vector<std::string>{"--repair=5"}, options, error);
    ASSERT_TRUE(given) << error;
    EXPECT_EQ(given->Value("repair"), "5");
    EXPECT_FALSE(ParseArguments(std::vector<std::string>{"--hash=1"}, options, error));
}

TEST(ArgumentsTest, Errors) {
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--stop", "1"}, "unknown option '--stop'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--start"}, "option '--start' needs a value"},
        {{"-o"}, "option '-o' needs a value"},
        {{"--hash=1"}, "option '--hash' takes no value"},
        {{"--st", "1"}, "unknown option '--st'"}, // no abbreviations
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << &c - &cases[0]);
        std::string error;
        EXPECT_FALSE(Parse(c.args, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(ArgumentsOptionValuesTest, SecondsAndRates) {
    // Results count units of 100 ns, so 1.5 s is 1.5 * 10,000,000 = 15,000,000.
    EXPECT_EQ(ParseSeconds("1.5"), 15'000'000);
    EXPECT_EQ(ParseSeconds("0"), 0);
    // 40 ns is 0.4 of a unit and rounds down to 0; the 60 ns below is 0.6 and rounds up to 1.
    EXPECT_EQ(ParseSeconds("0.00000004"), 0); // to the nearest 100 ns
    EXPECT_EQ(ParseSeconds("0.00000006"), 1);
    EXPECT_EQ(ParseSeconds("3600"), 36'000'000'000);
    // Signs, spaces, suffixes and exponents are all refused. The last entry is well formed, but
    // about 10^15 s would be 10^22 units, more than 64 bits can hold.
    for (const char* bad :
         {"", "-1", "1,5", "1.5s", "abc", "inf", "nan", "1e3", " 1", "1e400", "999999999999999"}) {
        EXPECT_FALSE(ParseSeconds(bad)) << bad;
    }
    EXPECT_EQ(ParseRate("0.5"), 0.5);
    EXPECT_EQ(ParseRate("2"), 2.0);
    // Zero is refused here, although ParseSeconds accepts it.
    for (const char* bad : {"0", "-1", "0.0", "fast"}) {
        SCOPED_TRACE(::testing::Message() << bad);
        EXPECT_FALSE(ParseRate(bad)) << bad;
    }
}

} // namespace
