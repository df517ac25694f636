// Running FFmpeg-encoded streams through one extract writer, and the frames FFmpeg decodes.
#include "tests/tools/extract/encoder_round_trip.h"

#include "tests/tools/support/decoded_frames.h"
#include "tests/tools/support/flvsplit_fixture.h"
#include "tools/extract/elementary_stream_writer.h"

namespace {

constexpr std::int64_t kNsPerReferenceTime = 100;

// The codec arguments must follow the input, because FFmpeg applies options to the next file named
// on its command line.
std::vector<std::string> Recipe(const char* source, const std::vector<std::string>& codec) {
    std::vector<std::string> recipe = {"-f", "lavfi", "-i", source};
    recipe.insert(recipe.end(), codec.begin(), codec.end());
    return recipe;
}

} // namespace

std::vector<std::string> VideoRecipe(const std::vector<std::string>& codec) {
    return Recipe("testsrc=size=176x144:rate=25:duration=1", codec);
}

std::vector<std::string> AudioRecipe(const std::vector<std::string>& codec) {
    return Recipe("sine=frequency=440:sample_rate=48000:duration=1", codec);
}

REFERENCE_TIME StartOf(const SourcePacket& packet) {
    // 40 ms is 40000000 ns and gives 400000. The division truncates toward zero, so -150 ns gives
    // -1.
    return packet.ptsNs / kNsPerReferenceTime;
}

bool WriteExtracted(const StreamPlan& plan, const std::vector<SourcePacket>& packets,
                    const std::filesystem::path& path, std::string& reason) {
    OutputFile file;
    if (!file.Create(path, reason)) {
        return false;
    }
    ElementaryStreamWriter writer(plan, file);
    if (!writer.Start()) {
        reason = "cannot start";
        return false;
    }
    for (const SourcePacket& packet : packets) {
        writer.Sample(packet.data, StartOf(packet));
    }
    // Finish comes first because it may still write to the file and reports samples the writer
    // refused; if it fails, Commit is skipped and the file never appears under its final name.
    return writer.Finish(reason) && file.Commit(reason);
}

void ExpectSameFrames(const std::filesystem::path& source, const std::filesystem::path& written,
                      const char* stream, bool lastMayDiffer) {
    std::vector<std::string> expected = DecodedFrameHashes(source, stream);
    std::vector<std::string> got = DecodedFrameHashes(written, stream);
    // Two empty lists would compare equal and prove nothing. With this and the equal sizes checked
    // next, both pop_back calls below have an element to remove.
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(got.size(), expected.size());
    if (lastMayDiffer) {
        expected.pop_back();
        got.pop_back();
    }
    EXPECT_EQ(got, expected);
}
