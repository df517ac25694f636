// flvsplit timeline: the three forms written by the built program, the SVG checked by an XML
// parser, the rows against FFmpeg's packets, and cut and foreign files.
#include "tests/tools/support/flvsplit_fixture.h"
#include "tests/tools/support/json_value.h"

#include <sstream>

namespace {

// Compared with the first output line as a whole, so the order of names counts as well. The tests
// below index rows by it: 0 is type, 2 size, 4 keyframe and 5 sequence_header.
constexpr char kCsvHeader[] =
    "type,position,size,time_ms,keyframe,sequence_header,offset_ms,repair";
// Must stay equal to the number of names in kCsvHeader; a new column needs both changed.
constexpr std::size_t kCsvFields = 8;

using TimelineTest = FlvsplitTest;

// The data rows of the CSV, split into fields.
std::vector<std::vector<std::string>> CsvRows(const std::string& csv) {
    std::vector<std::string> lines = Lines(csv);
    EXPECT_FALSE(lines.empty());
    // The expectation above doesn't stop the function, so the empty case is tested again here
    // before front() is called.
    EXPECT_EQ(lines.empty() ? "" : lines.front(), kCsvHeader);
    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> fields;
        std::istringstream in(lines[i]);
        for (std::string field; std::getline(in, field, ',');) {
            fields.push_back(field);
        }
        // getline gives no field after a final comma: "a,b," yields only a and b, so the empty
        // third is added here. Empty fields further in, as in "a,,b", come out of getline by
        // themselves. Without this a row with an empty repair column would count seven fields.
        if (lines[i].ends_with(',')) {
            fields.emplace_back();
        }
        // A row with a wrong count is reported but still returned, so callers that index into a
        // row must check its size first.
        EXPECT_EQ(fields.size(), kCsvFields) << lines[i];
        rows.push_back(fields);
    }
    return rows;
}

// True when python3's XML parser reads the file and its root is an SVG element.
::testing::AssertionResult ParsesAsSvg(const std::filesystem::path& file) {
    // The script exits with 0 for an SVG root and 3 for another root; a parse error ends python
    // with its own non-zero status and a traceback, which the failure message passes on.
    // ElementTree puts the namespace in braces before the tag name, so an svg element without the
    // namespace fails too.
    const ProcessResult parsed =
        RunProcess({"python3", "-c",
                    "import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
                    "sys.exit(0 if r.tag == '{http://www.w3.org/2000/svg}svg' else 3)",
                    file.string()});
    if (parsed.status == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "status " << parsed.status << ": " << parsed.err;
}

TEST_F(TimelineTest, WritesASelfContainedSvgThatParses) {
    const std::filesystem::path out = Scratch("timeline.svg");
    const ProcessResult result = Run({"timeline", SampleFile().string(), "-o", out.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(ParsesAsSvg(out));
    const std::string svg = ReadFile(out);
    // Any of these would let the picture run code or refer to something else. The match is on
    // plain substrings, so "href" covers "xlink:href" as well, and even a url(#id) pointing inside
    // the picture is refused.
    for (const char* outside : {"<script", "href", "url("}) {
        EXPECT_EQ(svg.find(outside), std::string::npos) << outside;
    }
    for (const char* label : {"file position", "tag time", "kbit/s", "keyframe", "video"}) {
        EXPECT_NE(svg.find(label), std::string::npos) << label;
    }
    // Without -o the same picture goes to standard output.
    EXPECT_EQ(Run({"timeline", SampleFile().string()}).out, svg);
}

TEST_F(TimelineTest, CsvHasOneRowPerTagAndJsonAgrees) {
    const ProcessResult csv = Run({"timeline", SampleFile().string(), "--format", "csv"});
    // The two runs also cover both spellings of the option, a separate word and "=".
    const ProcessResult json = Run({"timeline", SampleFile().string(), "--format=json"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    ASSERT_EQ(json.status, 0) << json.err;
    const auto rows = CsvRows(csv.out);
    const std::optional<JsonValue> parsed = ParseJson(json.out);
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)["tags"].AsNumber(), static_cast<double>(rows.size()));
    double streamTags = 0;
    for (const char* stream : {"audio", "video", "script"}) {
        // The three streams together must account for the total, so a tag counted under no stream
        // or under two shows up as a wrong sum.
        streamTags += (*parsed)["streams"][stream]["tags"].AsNumber();
    }
    EXPECT_EQ(streamTags, static_cast<double>(rows.size()));
    // The sample is whole and regular, so there is neither a cut point nor an event;
    // DrawsACutFileWithItsCutPoint covers the opposite.
    EXPECT_TRUE((*parsed)["cutAt"].IsNull());
    EXPECT_TRUE((*parsed)["events"].AsArray().empty());
}

// FFmpeg's packets are the media tags: the sequence headers become its extradata, and the
// end-of-sequence tag it writes last (5 bytes: sub-header, packet type, composition time)
// holds no frame.
TEST_F(TimelineTest, RowsMatchFfprobePacketsOfAnFfmpegFile) {
    const std::filesystem::path file = GeneratedMedia("h264_aac.flv");
    const ProcessResult csv = Run({"timeline", file.string(), "--format", "csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    std::size_t media = 0;
    std::size_t keyframes = 0;
    for (const auto& row : CsvRows(csv.out)) {
        // The size test comes first so that a malformed row isn't indexed out of range. Only video
        // rows are dropped for a size of 5; an audio tag of 5 bytes still counts as media.
        const bool empty = row.size() == kCsvFields && row[0] == "video" && row[2] == "5";
        if (row.size() == kCsvFields && row[0] != "script" && row[5] == "0" && !empty) {
            ++media;
            keyframes += row[4] == "1" ? 1 : 0;
        }
    }
    // Prints one line per packet of all streams, holding just the flags, because p=0 leaves out
    // the section name. That is why a key packet's line begins with K.
    const ProcessResult probe =
        RunFfmpeg("ffprobe", {"-show_entries", "packet=flags", "-of", "csv=p=0", file.string()});
    ASSERT_EQ(probe.status, 0) << probe.err;
    const std::vector<std::string> packets = Lines(probe.out);
    EXPECT_EQ(media, packets.size());
    std::size_t probedKeys = 0;
    for (const std::string& flags : packets) {
        probedKeys += flags.starts_with("K") ? 1 : 0;
    }
    // Every AAC frame is a key packet to FFmpeg; the FLV marks only video keyframes.
    EXPECT_GE(probedKeys, keyframes);
    // Keeps the comparison above from passing merely because no keyframe was found.
    EXPECT_GT(keyframes, 0u);
}

TEST_F(TimelineTest, DrawsACutFileWithItsCutPoint) {
    const std::string whole = ReadFile(SampleFile());
    const std::filesystem::path cut = Scratch("cut.flv");
    // Integer division drops the odd byte, so 1001 bytes would be cut to 500; the expected cutAt
    // below uses the same expression. The cut has to fall inside a tag for the label checked at
    // the end to appear.
    WriteFile(cut, whole.substr(0, whole.size() / 2));
    const ProcessResult json = Run({"timeline", cut.string(), "--format", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const std::optional<JsonValue> parsed = ParseJson(json.out);
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)["cutAt"].AsNumber(), static_cast<double>(whole.size() / 2));
    // A reference into parsed, which must outlive it. The emptiness check that follows has to be
    // an ASSERT, since back() on an empty array is undefined.
    const JsonValue::Array& events = (*parsed)["events"].AsArray();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["kind"].AsString(), "cut");

    const std::filesystem::path svg = Scratch("cut.svg");
    // A cut file is still drawn with status 0; the cut is part of the picture, not an error.
    ASSERT_EQ(Run({"timeline", cut.string(), "-o", svg.string()}).status, 0);
    EXPECT_TRUE(ParsesAsSvg(svg));
    EXPECT_NE(ReadFile(svg).find("cut: the file ends inside a tag"), std::string::npos);
}

TEST_F(TimelineTest, RefusesFilesThatAreNotFlvAndBadOptions) {
    const std::filesystem::path text = Scratch("notes.txt");
    WriteFile(text, "not a video");
    EXPECT_FAILS_WITH(Run({"timeline", text.string()}), 1, text.string());
    // An existing file of zero bytes, a separate case from the path below that doesn't exist.
    const std::filesystem::path empty = Scratch("empty.flv");
    WriteFile(empty, "");
    EXPECT_FAILS_WITH(Run({"timeline", empty.string()}), 1, empty.string());
    const std::string missing = Scratch("missing.flv").string();
    EXPECT_FAILS_WITH(Run({"timeline", missing}), 1, missing);

    // Wrong usage ends with status 2, unlike the unusable files above with 1. The first element
    // spells out its type because the loop deduces the list's element type from it; bare braces
    // alone would not compile.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"timeline"},
          {"timeline", SampleFile().string(), "--format", "png"},
          {"timeline", SampleFile().string(), "--gap", "-1"}}) {
        EXPECT_EQ(Run(args).status, 2);
    }
    const ProcessResult help = Run({"timeline", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("usage: flvsplit timeline FILE")) << help.out;
}

} // namespace
