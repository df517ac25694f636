// flvsplit packets: the samples as the sinks received them, compared with FFmpeg's view of
// the same file, in the three formats, and with each setting a host can make.
#include "platform/sdk/reference_time_units.h"
#include "tests/tools/support/flvsplit_fixture.h"
#include "tests/tools/support/json_value.h"

#include <map>
#include <numeric>
#include <optional>
#include <sstream>

namespace {

// CsvRows compares this with the first line of output and then reads columns by position. A new or
// moved column therefore needs a change here, in Row, and in the field count and indices of
// CsvRows.
constexpr char kCsvHeader[] = "pin,start,stop,size,sync,discontinuity,preroll,md5";

// One CSV line. The times are optional because an empty column means that the sample carried no
// time, which must stay distinct from time 0; md5 is empty when the command ran without --hash.
struct Row {
    std::string pin;
    std::optional<long long> start;
    std::optional<long long> stop;
    long long size = 0;
    bool sync = false;
    bool discontinuity = false;
    bool preroll = false;
    std::string md5;
};

// Splits at each comma and knows no quoting, so a field must not contain a comma itself. An empty
// line gives no fields at all.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) {
        fields.push_back(field);
    }
    // getline reports nothing after a trailing comma: "a,b," would give two fields instead of
    // three. Rows written without --hash end that way, and without this step they would have 7
    // fields and be rejected by CsvRows.
    if (!line.empty() && line.back() == ',') {
        fields.emplace_back();
    }
    return fields;
}

// Text that does not begin with a number makes stoll throw, which fails the test that is running.
std::optional<long long> Time(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<long long>(std::stoll(text));
}

// The rows of CSV output, by pin in arrival order; the header must be exact.
std::map<std::string, std::vector<Row>> CsvRows(const std::string& csv) {
    std::map<std::string, std::vector<Row>> rows;
    const std::vector<std::string> lines = Lines(csv);
    EXPECT_FALSE(lines.empty());
    // The expectation above only records the failure, and a fatal assertion cannot be used in a
    // function that returns a value, so this return keeps front() away from an empty vector.
    if (lines.empty()) {
        return rows;
    }
    EXPECT_EQ(lines.front(), kCsvHeader);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = Fields(lines[i]);
        EXPECT_EQ(f.size(), 8u) << lines[i];
        // A malformed line is already recorded as a failure; skipping it keeps the indices up to
        // f[7] in range.
        if (f.size() != 8) {
            continue;
        }
        // Only "1" counts as true for the three flags. A pin gets an entry with its first row, so
        // a pin that delivered nothing is absent from the map.
        rows[f[0]].push_back(Row{f[0], Time(f[1]), Time(f[2]), std::stoll(f[3]), f[4] == "1",
                                 f[5] == "1", f[6] == "1", f[7]});
    }
    return rows;
}

// One packet as ffprobe lists it. The times are in the stream's time base, which FFmpeg sets to
// milliseconds for FLV, so they need scaling before they compare with a Row.
struct ProbePacket {
    long long pts = 0;
    long long dts = 0;
    long long size = 0;
    bool key = false;
    std::string md5;
};

// ffprobe's packets of a file by codec type ("video", "audio"), in file order.
std::map<std::string, std::vector<ProbePacket>> ProbePackets(const std::filesystem::path& file,
                                                             long long& firstDts) {
    // The compact writer prints one line per packet, a section name followed by key=value pairs
    // separated by '|'. The hash covers the packet's payload, which makes it comparable with the
    // command's md5 column.
    const ProcessResult r =
        RunFfmpeg("ffprobe", {"-show_entries", "packet=codec_type,pts,dts,size,flags,data_hash",
                              "-show_data_hash", "MD5", "-of", "compact", file.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::vector<ProbePacket>> packets;
    bool first = true;
    for (const std::string& line : Lines(r.out)) {
        std::map<std::string, std::string> values;
        std::istringstream in(line);
        for (std::string pair; std::getline(in, pair, '|');) {
            const std::size_t equals = pair.find('=');
            // The leading section name has no '=' and is dropped here.
            if (equals != std::string::npos) {
                values[pair.substr(0, equals)] = pair.substr(equals + 1);
            }
        }
        // A key that is missing reads as an empty string, and stoll then throws. Flags start with
        // K for a key packet, and the hash is printed as "MD5:" plus the digits, so substr(4)
        // leaves the digits alone.
        ProbePacket p{std::stoll(values["pts"]), std::stoll(values["dts"]),
                      std::stoll(values["size"]), values["flags"].starts_with("K"),
                      values["data_hash"].substr(4)};
        // Takes the dts of the first packet in the file, whichever stream it belongs to. With no
        // packets the caller's value stays as it was.
        if (first) {
            firstDts = p.dts;
        }
        first = false;
        packets[values["codec_type"]].push_back(p);
    }
    return packets;
}

// The 0LL start value makes the sum run in long long; a plain 0 would accumulate in int.
long long Bytes(const std::vector<Row>& rows) {
    return std::accumulate(rows.begin(), rows.end(), 0LL,
                           [](long long sum, const Row& r) { return sum + r.size; });
}

using PacketsTest = FlvsplitTest;

TEST_F(PacketsTest, PacketsMatchWhatFfprobeSeesInTheSample) {
    const ProcessResult r = Run({"packets", SampleFile().string(), "--format", "csv", "--hash"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, ""); // no progress bar without a terminal
    auto rows = CsvRows(r.out);
    long long firstDts = 0;
    auto probed = ProbePackets(SampleFile(), firstDts);
    // Fixed counts keep the comparison below from passing on two empty lists.
    ASSERT_EQ(rows["Video"].size(), 50u);
    ASSERT_EQ(rows["Audio"].size(), 88u);
    for (const auto& [pin, type] : {std::pair{"Video", "video"}, std::pair{"Audio", "audio"}}) {
        const std::vector<Row>& ours = rows[pin];
        const std::vector<ProbePacket>& theirs = probed[type];
        ASSERT_EQ(ours.size(), theirs.size()) << pin;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            SCOPED_TRACE(std::string(pin) + " packet " + std::to_string(i));
            EXPECT_EQ(ours[i].size, theirs[i].size);
            EXPECT_EQ(ours[i].md5, theirs[i].md5);
            EXPECT_EQ(ours[i].sync, theirs[i].key);
            // Guards the dereferences that follow.
            ASSERT_TRUE(ours[i].start && ours[i].stop);
            // Both pins are measured from the same first dts, which keeps the offset between audio
            // and video. A packet 80 ms after that origin must start at 80 * 10000 = 800000.
            EXPECT_EQ(*ours[i].start, (theirs[i].pts - firstDts) * kReferenceTimePerMs);
            // The stop time is one unit after the start, not the start of the next frame.
            EXPECT_EQ(*ours[i].stop, *ours[i].start + 1);
            // Only the first sample of each pin is marked as a discontinuity.
            EXPECT_EQ(ours[i].discontinuity, i == 0);
            EXPECT_FALSE(ours[i].preroll);
        }
    }
}

TEST_F(PacketsTest, PacketsInTextAndJson) {
    const ProcessResult text = Run({"packets", SampleFile().string(), "--hash"});
    ASSERT_EQ(text.status, 0) << text.err;
    const std::vector<std::string> lines = Lines(text.out);
    // One header line, then 50 video and 88 audio packets.
    ASSERT_EQ(lines.size(), 1u + 138u);
    EXPECT_TRUE(lines[0].starts_with("pin ")) << lines[0];
    EXPECT_NE(lines[0].find("md5"), std::string::npos);

    const ProcessResult json = Run({"packets", SampleFile().string(), "--format=json", "--hash"});
    ASSERT_EQ(json.status, 0) << json.err;
    const std::optional<JsonValue> parsed = ParseJson(json.out);
    ASSERT_TRUE(parsed) << json.out;
    ASSERT_EQ(parsed->AsArray().size(), 138u);
    std::map<std::string, int> pins;
    for (const JsonValue& packet : parsed->AsArray()) {
        ++pins[packet["pin"].AsString()];
        // An MD5 is 16 bytes, so 32 hex digits.
        EXPECT_EQ(packet["md5"].AsString().size(), 32u);
        EXPECT_GT(packet["size"].AsNumber(), 0);
    }
    EXPECT_EQ(pins["Video"], 50);
    EXPECT_EQ(pins["Audio"], 88);

    // Without --hash: no md5 in JSON, an empty md5 column in CSV.
    const std::optional<JsonValue> plain =
        ParseJson(Run({"packets", SampleFile().string(), "--format", "json"}).out);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->AsArray().front().AsObject().contains("md5"));
    for (const auto& [pin, rows] :
         CsvRows(Run({"packets", SampleFile().string(), "--format", "csv"}).out)) {
        for (const Row& row : rows) {
            EXPECT_EQ(row.md5, "");
        }
    }
}

TEST_F(PacketsTest, PacketsOfASeekedRange) {
    // Sample times count from --start, so 1.2 s in the file becomes 0. The sample has keyframes at
    // 0 and 1 s, so the video begins about 0.2 s early, near -2000000.
    const ProcessResult r = Run(
        {"packets", SampleFile().string(), "--format", "csv", "--start", "1.2", "--stop", "1.5"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto rows = CsvRows(r.out);
    ASSERT_FALSE(rows["Video"].empty());
    // The segment starts at the keyframe before the target: times before 1.2 s are preroll.
    const Row& first = rows["Video"].front();
    EXPECT_TRUE(first.sync);
    EXPECT_TRUE(first.discontinuity);
    ASSERT_TRUE(first.start);
    EXPECT_LT(*first.start, 0);
    for (const auto& [pin, pinRows] : rows) {
        for (const Row& row : pinRows) {
            ASSERT_TRUE(row.start);
            EXPECT_LT(*row.start, 3'000'000) << pin; // before the 0.3 s segment ends
            // Holds in both directions: each sample before the target is marked, and one at
            // exactly 0 is not.
            EXPECT_EQ(row.preroll, *row.start < 0) << pin << " " << *row.start;
        }
    }
    EXPECT_LT(rows["Video"].size() + rows["Audio"].size(), 138u);
}

TEST_F(PacketsTest, PacketsAtAnotherRate) {
    auto normal = CsvRows(Run({"packets", SampleFile().string(), "--format", "csv"}).out);
    auto doubled =
        CsvRows(Run({"packets", SampleFile().string(), "--format", "csv", "--rate", "2"}).out);
    for (const char* pin : {"Video", "Audio"}) {
        SCOPED_TRACE(::testing::Message() << pin);
        // Equal lengths are needed before one index is used for both lists.
        ASSERT_EQ(normal[pin].size(), doubled[pin].size()) << pin;
        for (std::size_t i = 0; i < normal[pin].size(); ++i) {
            // Rate 2 halves the time stamps, for example 400000 becomes 200000, while the payload
            // sizes stay the same.
            EXPECT_EQ(*doubled[pin][i].start, *normal[pin][i].start / 2) << pin << " " << i;
            EXPECT_EQ(doubled[pin][i].size, normal[pin][i].size);
        }
    }
}

TEST_F(PacketsTest, PacketsInThumbnailMode) {
    auto rows =
        CsvRows(Run({"packets", SampleFile().string(), "--format", "csv", "--thumbnail"}).out);
    // Uses count() because operator[] would insert an empty entry for the pin.
    EXPECT_EQ(rows.count("Audio"), 0u);
    ASSERT_FALSE(rows["Video"].empty());
    EXPECT_TRUE(rows["Video"].front().sync);
    // Compares the optional itself, so a sample without a time fails the check instead of being
    // dereferenced.
    EXPECT_EQ(rows["Video"].front().start, 0); // the first keyframe is delivered at time 0
}

TEST_F(PacketsTest, PacketsInStartCodeForm) {
    auto plain = CsvRows(Run({"packets", SampleFile().string(), "--format", "csv"}).out);
    auto annexB =
        CsvRows(Run({"packets", SampleFile().string(), "--format", "csv", "--avc-annexb"}).out);
    // One sample per NAL unit, each length prefix replaced by a start code of the same size,
    // and the parameter sets (SPS 25 and PPS 4 bytes, each behind a start code) in front.
    EXPECT_GT(annexB["Video"].size(), plain["Video"].size());
    // The total grows by exactly 37 bytes, however many rows the frames are split into.
    EXPECT_EQ(Bytes(annexB["Video"]), Bytes(plain["Video"]) + 4 + 25 + 4 + 4);
    EXPECT_EQ(Bytes(annexB["Audio"]), Bytes(plain["Audio"]));
}

TEST_F(PacketsTest, PacketsAfterAKeyframeSeek) {
    // Without a keyframe index the splitter scans for the position; the keyframe seek then
    // starts the segment at the keyframe found, at time 0, instead of prerolling to it.
    const std::string file = GeneratedMedia("h264_aac.flv").string();
    auto scanned = CsvRows(Run({"packets", file, "--format", "csv", "--start", "1.5"}).out);
    ASSERT_FALSE(scanned["Video"].empty());
    // Default seek: the first video sample lies before the target, so it has a negative time and
    // is marked as preroll.
    EXPECT_LT(*scanned["Video"].front().start, 0);
    EXPECT_TRUE(scanned["Video"].front().preroll);
    auto keyframe =
        CsvRows(Run({"packets", file, "--format", "csv", "--start", "1.5", "--keyframe-seek"}).out);
    ASSERT_FALSE(keyframe["Video"].empty());
    // Same target with the keyframe seek: the origin moves to the keyframe, so nothing precedes 0
    // and the first sample is not preroll.
    EXPECT_EQ(keyframe["Video"].front().start, 0);
    EXPECT_TRUE(keyframe["Video"].front().sync);
    EXPECT_FALSE(keyframe["Video"].front().preroll);
}

} // namespace
