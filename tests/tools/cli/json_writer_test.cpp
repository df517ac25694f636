// The JSON writer: layouts, and values JSON cannot hold directly.
#include "tools/cli/json_writer.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Builds documents through chained calls and compares the exact text, so indentation and
// separators count as well as values. The default layout gives each member its own line but keeps
// an empty object as {}, while kOneLine adds no spaces.
TEST(JsonWriterTest, Layouts) {
    JsonWriter json;
    json.BeginObject().Key("a").Integer(1).Key("b").BeginArray().Bool(true).Null().EndArray();
    json.Key("c").BeginObject().EndObject().EndObject();
    EXPECT_EQ(json.Text(), "{\n  \"a\": 1,\n  \"b\": [\n    true,\n    null\n  ],\n  \"c\": {}\n}");

    JsonWriter line(JsonWriter::Layout::kOneLine);
    line.BeginArray().Number(0.04).Number(25).Number(-1.5e300).EndArray();
    EXPECT_EQ(line.Text(), "[0.04,25,-1.5e+300]");
}

TEST(JsonWriterTest, WhatJsonCannotHoldDirectly) {
    JsonWriter json(JsonWriter::Layout::kOneLine);
    json.BeginArray()
        .Number(std::numeric_limits<double>::infinity())
        .Number(std::numeric_limits<double>::quiet_NaN())
        .String("quote \" backslash \\ tab \t line \n bell \x07")
        .String("bad \xFF\xFE utf-8, good \xC3\xA9")
        .EndArray();
    // Infinity and NaN come out as null. Each of the two invalid bytes becomes its own U+FFFD (EF
    // BF BD), while the valid pair C3 A9 passes through unchanged.
    EXPECT_EQ(json.Text(), "[null,null,\"quote \\\" backslash \\\\ tab \\t line \\n bell \\u0007\","
                           "\"bad \xEF\xBF\xBD\xEF\xBF\xBD utf-8, good \xC3\xA9\"]");
    EXPECT_EQ(PrintableText("a\x1B[2Jb"), "a\\u001b[2Jb"); // no terminal escapes
}

} // namespace
