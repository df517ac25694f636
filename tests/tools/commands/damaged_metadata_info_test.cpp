// flvsplit info on FFmpeg's pipe output, whose onMetaData FFmpeg cannot go back to finish:
// the values before the damage are shown and taken, as FFmpeg takes them.
#include "flv/flv_format.h"
#include "tests/tools/support/flvsplit_fixture.h"
#include "tests/tools/support/json_value.h"

#include <cstdlib>

namespace {

using DamagedMetadataInfoTest = FlvsplitTest;

// FFmpeg writing to a pipe: nothing it wrote can be rewritten at the end.
const std::vector<std::string> kPipeRecipe = {
    "-f", "lavfi", "-i",   "testsrc=size=320x240:rate=25",
    "-f", "lavfi", "-i",   "sine=frequency=440:sample_rate=44100",
    "-t", "4",     "-c:v", "libx264",
    "-g", "25",    "-c:a", "aac"};

std::string PipeOutput(const std::vector<std::string>& flags) {
    std::vector<std::string> args = {"-y"};
    args.insert(args.end(), kPipeRecipe.begin(), kPipeRecipe.end());
    args.insert(args.end(), flags.begin(), flags.end());
    args.insert(args.end(), {"-f", "flv", "pipe:1"});
    const ProcessResult made = RunFfmpeg("ffmpeg", args);
    EXPECT_EQ(made.status, 0) << made.err;
    return made.out;
}

double PeerDuration(const std::filesystem::path& file) {
    const ProcessResult r = RunFfmpeg(
        "ffprobe", {"-show_entries", "format=duration", "-of", "default=nw=1:nk=1", file.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    return std::strtod(r.out.c_str(), nullptr);
}

TEST_F(DamagedMetadataInfoTest, PipeOutputKeepsItsMetadataWithOrWithoutTheIndexPlaceholder) {
    const struct {
        std::vector<std::string> flags;
        bool damaged; // the placeholder leaves the array without its end
    } cases[] = {{{}, false}, {{"-flvflags", "add_keyframe_index"}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damaged ? "with the index placeholder" : "without it");
        const std::string bytes = PipeOutput(c.flags);
        ASSERT_GT(bytes.size(), kFlvHeaderSize + kFlvRecordHeaderSize);
        const std::filesystem::path file = Scratch("pipe.flv");
        WriteFile(file, bytes);

        const ProcessResult r = Run({"info", file.string(), "--json", "--trace"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::optional<JsonValue> info = ParseJson(r.out);
        ASSERT_TRUE(info) << r.out;
        EXPECT_EQ((*info)["duration"].AsNumber(), PeerDuration(file) * 1e7);
        const JsonValue& metadata = (*info)["metadata"];
        ASSERT_FALSE(metadata.IsNull());
        EXPECT_EQ(metadata["duration"].AsNumber(), 4);
        EXPECT_EQ(metadata["width"].AsNumber(), 320);
        EXPECT_EQ(metadata["height"].AsNumber(), 240);
        EXPECT_EQ(metadata["framerate"].AsNumber(), 25);
        EXPECT_EQ((*info)["keyframeIndexEntries"].AsNumber(), 0);

        // The script tag is the first; the damage is its end, where a next name would begin.
        const std::size_t dataStart = kFlvHeaderSize + kFlvRecordHeaderSize;
        const auto size = static_cast<std::size_t>(static_cast<unsigned char>(bytes[14]) << 16 |
                                                   static_cast<unsigned char>(bytes[15]) << 8 |
                                                   static_cast<unsigned char>(bytes[16]));
        const std::string line = "onMetaData damaged at byte " + std::to_string(dataStart + size) +
                                 "; keeping the " + std::to_string(metadata.AsObject().size()) +
                                 " values before it";
        EXPECT_EQ(r.err.find(line) != std::string::npos, c.damaged) << line << "\n" << r.err;
        if (c.damaged) {
            EXPECT_TRUE(metadata["keyframes"].AsObject().empty());
        }
    }
}

} // namespace
