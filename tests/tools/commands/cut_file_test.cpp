// Files cut short, as an interrupted download or recording leaves them, made from an
// FFmpeg-written FLV at several points: every command plays the whole tags, warns once and
// succeeds, with the same output as for the file that ends cleanly after those tags.
#include "tests/tools/support/flvsplit_fixture.h"
#include "tests/tools/support/json_value.h"

#include <map>

namespace {

constexpr std::size_t kFlvHeaderBytes = 9;
constexpr std::size_t kPreviousTagSizeBytes = 4;
constexpr std::size_t kTagHeaderBytes = 11;

struct TagPlace {
    std::size_t start = 0; // the tag's type byte
    std::size_t dataSize = 0;
};

// The tags of a well-formed file, in file order.
std::vector<TagPlace> Tags(const std::string& flv) {
    std::vector<TagPlace> tags;
    std::size_t record = kFlvHeaderBytes;
    while (record + kPreviousTagSizeBytes + kTagHeaderBytes <= flv.size()) {
        const std::size_t start = record + kPreviousTagSizeBytes;
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(flv[at]); };
        const std::size_t dataSize =
            (std::size_t{byte(start + 1)} << 16) | (byte(start + 2) << 8) | byte(start + 3);
        tags.push_back({start, dataSize});
        record = start + kTagHeaderBytes + dataSize;
    }
    return tags;
}

// The rows of `packets --format csv` for each pin, in arrival order: the order between pins
// depends on the threads, within a pin it does not.
std::map<std::string, std::vector<std::string>> RowsByPin(const std::string& csv) {
    std::map<std::string, std::vector<std::string>> rows;
    const std::vector<std::string> lines = Lines(csv);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        rows[lines[i].substr(0, lines[i].find(','))].push_back(lines[i]);
    }
    return rows;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Text without the lines that hold one of `marks`.
std::string WithoutLines(const std::string& text, std::initializer_list<const char*> marks) {
    std::string kept;
    for (const std::string& line : Lines(text)) {
        bool marked = false;
        for (const char* mark : marks) {
            marked = marked || line.find(mark) != std::string::npos;
        }
        if (!marked) {
            kept += line + "\n";
        }
    }
    return kept;
}

class CutFileTest : public FlvsplitTest {
protected:
    void SetUp() override {
        FlvsplitTest::SetUp();
        whole = ReadFile(GeneratedMedia("h264_aac.flv"));
        tags = Tags(whole);
        ASSERT_GT(tags.size(), 100u);
        // Past the tags that discovery reads, so the end is found by the walk of every tag.
        middle = tags[tags.size() / 2 + 10];
        std::filesystem::create_directory(Scratch("cut"));
        std::filesystem::create_directory(Scratch("clean"));
    }

    // The file's first `size` bytes as DIRECTORY/x.flv.
    std::string Write(const char* directory, std::size_t size) const {
        const std::filesystem::path file = Scratch(directory) / "x.flv";
        WriteFile(file, whole.substr(0, size));
        return file.string();
    }

    std::string whole;
    std::vector<TagPlace> tags;
    TagPlace middle;
};

TEST_F(CutFileTest, EveryCommandPlaysTheWholeTagsOfACutFileAndWarnsOnce) {
    ASSERT_EQ(Run({"register"}).status, 0);
    const std::string wholeFile = GeneratedMedia("h264_aac.flv").string();
    const auto wholeRows = RowsByPin(Run({"packets", wholeFile, "--format", "csv", "--hash"}).out);
    const struct {
        const char* name;
        std::size_t size;
    } cases[] = {
        {"inside a tag header", middle.start + 5},
        {"inside a tag body", middle.start + kTagHeaderBytes + middle.dataSize / 2},
        {"on the type byte of a record", middle.start + 1},
        {"inside the last byte of a tag", whole.size() - kPreviousTagSizeBytes - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name);
        const std::string cut = Write("cut", c.size);
        std::filesystem::remove_all(Scratch("cut") / "out");
        std::filesystem::remove_all(Scratch("clean") / "out");
        // The same whole tags and nothing after them: the file a user gets by cutting off
        // the incomplete tag.
        const std::size_t incompleteAt = c.size > middle.start + kTagHeaderBytes + middle.dataSize
                                             ? tags.back().start
                                             : middle.start;
        const std::string clean = Write("clean", incompleteAt - kPreviousTagSizeBytes);
        const auto sameOutput = [&](const std::vector<std::string>& args) {
            std::vector<std::string> cutArgs = args;
            std::vector<std::string> cleanArgs = args;
            for (std::string& arg : cleanArgs) {
                arg = Replaced(arg, Scratch("cut").string(), Scratch("clean").string());
            }
            const ProcessResult fromCut = Run(cutArgs);
            const ProcessResult fromClean = Run(cleanArgs);
            EXPECT_EQ(fromCut.status, 0) << fromCut.err;
            EXPECT_EQ(fromCut.err, "flvsplit: " + cut + ": cut short at byte " +
                                       std::to_string(c.size) +
                                       "; playing the whole tags before it\n");
            EXPECT_EQ(fromClean.status, 0) << fromClean.err;
            EXPECT_EQ(fromClean.err, "");
            return std::pair{fromCut.out, Replaced(fromClean.out, Scratch("clean").string(),
                                                   Scratch("cut").string())};
        };

        const auto [info, cleanInfo] = sameOutput({"info", cut});
        EXPECT_NE(info.find("  cut short         at byte " + std::to_string(c.size) +
                            ", inside the tag at byte " + std::to_string(incompleteAt) + "\n"),
                  std::string::npos)
            << info;
        EXPECT_EQ(WithoutLines(info, {"cut short", "size  "}), WithoutLines(cleanInfo, {"size  "}));

        const auto [json, cleanJson] = sameOutput({"info", cut, "--json"});
        const std::optional<JsonValue> parsed = ParseJson(json);
        const std::optional<JsonValue> cleanParsed = ParseJson(cleanJson);
        ASSERT_TRUE(parsed && cleanParsed) << json;
        EXPECT_EQ((*parsed)["cutShortAt"].AsNumber(), static_cast<double>(c.size));
        EXPECT_EQ((*parsed)["incompleteTagAt"].AsNumber(), static_cast<double>(incompleteAt));
        EXPECT_TRUE((*cleanParsed)["cutShortAt"].IsNull());
        EXPECT_TRUE((*cleanParsed)["incompleteTagAt"].IsNull());
        EXPECT_EQ((*parsed)["duration"].AsNumber(), (*cleanParsed)["duration"].AsNumber());
        EXPECT_EQ((*parsed)["streams"].AsArray().size(), 2u);

        // The samples of the whole tags, each the same as in the uncut file.
        const auto [packets, cleanPackets] =
            sameOutput({"packets", cut, "--format", "csv", "--hash"});
        const auto rows = RowsByPin(packets);
        EXPECT_EQ(rows, RowsByPin(cleanPackets));
        for (const auto& [pin, played] : rows) {
            SCOPED_TRACE(::testing::Message() << pin);
            const std::vector<std::string>& all = wholeRows.at(pin);
            ASSERT_LE(played.size(), all.size());
            EXPECT_TRUE(std::equal(played.begin(), played.end(), all.begin()));
        }
        EXPECT_EQ(rows.size(), 2u);

        const auto [extracted, cleanExtracted] =
            sameOutput({"extract", cut, "-o", (Scratch("cut") / "out").string()});
        EXPECT_EQ(extracted, cleanExtracted);
        for (const char* name : {"x.video.h264", "x.audio.aac"}) {
            EXPECT_EQ(ReadFile(Scratch("cut") / "out" / name),
                      ReadFile(Scratch("clean") / "out" / name))
                << name;
        }

        const auto [rendered, cleanRendered] = sameOutput({"render", cut});
        EXPECT_EQ(rendered, cleanRendered);
    }
}

TEST_F(CutFileTest, AFileThatLacksOnlyItsLastPreviousTagSizeIsWhole) {
    // FFmpeg reads every tag of such a file without a word: nothing of the media is missing.
    const std::string wholeFile = GeneratedMedia("h264_aac.flv").string();
    const std::string wholeInfo = Run({"info", wholeFile, "--json"}).out;
    for (const std::size_t missing : {std::size_t{4}, std::size_t{2}}) {
        SCOPED_TRACE(::testing::Message() << missing << " bytes missing");
        const std::string file = Write("cut", whole.size() - missing);
        const ProcessResult info = Run({"info", file, "--json"});
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_EQ(info.err, "");
        const std::optional<JsonValue> parsed = ParseJson(info.out);
        ASSERT_TRUE(parsed) << info.out;
        EXPECT_TRUE((*parsed)["cutShortAt"].IsNull());
        EXPECT_EQ((*parsed)["duration"].AsNumber(), (*ParseJson(wholeInfo))["duration"].AsNumber());
        const ProcessResult packets = Run({"packets", file, "--format", "csv", "--hash"});
        EXPECT_EQ(packets.err, "");
        EXPECT_EQ(RowsByPin(packets.out),
                  RowsByPin(Run({"packets", wholeFile, "--format", "csv", "--hash"}).out));
    }
}

// ffprobe's packet list of the cut file: the same packets, stream by stream, but for the part
// of a cut tag's data that FFmpeg hands out as a packet of its own: a frame cut short, which
// no decoder can use whole, so flvsplit plays whole tags only. A file cut inside its
// onMetaData has no media tag: both refuse it.
TEST_F(CutFileTest, FfprobeListsThePacketsFlvsplitPlaysFromACutFile) {
    const struct {
        const char* name;
        std::size_t size;
        bool partialPacket; // FFmpeg lists what exists of the cut tag
    } cases[] = {
        {"inside a tag header", middle.start + 5, false},
        {"inside a tag body", middle.start + kTagHeaderBytes + middle.dataSize / 2, true},
        {"inside a PreviousTagSize", middle.start - 2, false},
        {"inside onMetaData", tags.front().start + kTagHeaderBytes + tags.front().dataSize / 2,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string cut = Write("cut", c.size);
        const ProcessResult probed = RunFfmpeg(
            "ffprobe", {"-show_entries", "packet=codec_type,size,pos", "-of", "csv=p=0", cut});
        const ProcessResult packets = Run({"packets", cut, "--format", "csv"});
        if (probed.status != 0) {
            EXPECT_FAILS_WITH(packets, 1, cut);
            continue;
        }
        std::map<std::string, std::vector<std::string>> theirs;
        std::size_t partial = 0;
        for (const std::string& line : Lines(probed.out)) {
            const std::size_t sizeAt = line.find(',') + 1;
            const std::size_t posAt = line.find(',', sizeAt) + 1;
            if (std::stoull(line.substr(posAt)) == middle.start) {
                ++partial;
                continue;
            }
            const std::string pin = line.starts_with("video") ? "Video" : "Audio";
            theirs[pin].push_back(line.substr(sizeAt, posAt - 1 - sizeAt));
        }
        EXPECT_EQ(partial, c.partialPacket ? 1u : 0u);
        ASSERT_EQ(packets.status, 0) << packets.err;
        std::map<std::string, std::vector<std::string>> ours;
        for (const auto& [pin, rows] : RowsByPin(packets.out)) {
            for (const std::string& row : rows) {
                // pin,start,stop,size,...
                std::size_t at = 0;
                for (int field = 0; field < 3; ++field) {
                    at = row.find(',', at) + 1;
                }
                ours[pin].push_back(row.substr(at, row.find(',', at) - at));
            }
        }
        EXPECT_EQ(ours, theirs);
    }
}

} // namespace
