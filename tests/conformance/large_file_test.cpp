// A file over 4 GiB, made by stream copy of a short high-bit-rate file: the samples are
// FFmpeg's packets throughout, and seeks past 4 GiB land where FFmpeg says. The file lives
// in the test's scratch directory and is removed when the test ends, failed or not.
#include "tests/conformance/conformance_fixture.h"
#include "tests/conformance/packet_comparison.h"
#include "tests/conformance/seek_expectation.h"

namespace {

constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;
// Past 4 GiB by a margin, and room for it with some to spare.
constexpr std::uint64_t kWantedSize = kFourGiB + (std::uint64_t{200} << 20);
constexpr std::uint64_t kSpaceNeeded = kWantedSize + (std::uint64_t{2} << 30);
constexpr std::uint64_t kTagsRead = 1 << 20; // enough for the first timestamp

// Two seconds of lossless noise (about 70 MB), with AAC beside it.
const std::vector<std::string> kClip = {
    "-f",      "lavfi",
    "-i",      "nullsrc=size=1280x720:rate=25:duration=2,geq=random(1)*255:128:128",
    "-f",      "lavfi",
    "-i",      "sine=frequency=440:sample_rate=44100:duration=2",
    "-c:v",    "libx264",
    "-preset", "ultrafast",
    "-qp",     "0",
    "-g",      "25",
    "-c:a",    "aac",
    "-f",      "flv"};

// Removes the file however the test ends, so that 4 GiB never outlive it.
class RemovedAtExit {
public:
    explicit RemovedAtExit(std::filesystem::path path) : path(std::move(path)) {}
    ~RemovedAtExit() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    RemovedAtExit(const RemovedAtExit&) = delete;
    RemovedAtExit& operator=(const RemovedAtExit&) = delete;

private:
    std::filesystem::path path;
};

class LargeFileTest : public FlvsplitTest {};

TEST_F(LargeFileTest, SamplesAndSeeksPastFourGiB) {
    const std::filesystem::path big = Scratch("large.flv");
    if (std::filesystem::space(big.parent_path()).available < kSpaceNeeded) {
        GTEST_SKIP() << "needs " << (kSpaceNeeded >> 30) << " GiB free in " << big.parent_path();
    }
    const std::filesystem::path clip = GeneratedMedia("large_clip.flv", kClip);
    const std::uint64_t clipSize = std::filesystem::file_size(clip);
    ASSERT_GT(clipSize, 0u);
    const RemovedAtExit removed(big);
    const std::string loops = std::to_string(kWantedSize / clipSize);
    const ProcessResult copied =
        RunFfmpeg("ffmpeg", {"-y", "-stream_loop", loops, "-i", clip.string(), "-c", "copy", "-f",
                             "flv", big.string()});
    ASSERT_EQ(copied.status, 0) << copied.err;
    ASSERT_GT(std::filesystem::file_size(big), kFourGiB);

    const std::vector<PeerPacket> peer = ProbePackets(big);
    const std::vector<FlvTagSummary> tags = Tags(big, kTagsRead);
    const std::optional<std::uint32_t> first = FirstTimestamp(tags);
    ASSERT_TRUE(first);
    const std::vector<PeerPacket> video = PacketsOf(peer, "video");
    const std::vector<PeerPacket> audio = PacketsOf(peer, "audio");
    ASSERT_GT(video.back().pos, kFourGiB);

    const auto packets = [&](const std::vector<std::string>& options) {
        std::vector<std::string> args = {"packets", big.string(), "--format", "csv", "--hash"};
        args.insert(args.end(), options.begin(), options.end());
        const ProcessResult r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return ParsePacketsCsv(r.out);
    };
    const std::vector<OurSample> ours = packets({});
    for (const auto& [stream, pin] : kStreams) {
        SCOPED_TRACE(stream);
        ExpectSameSamples(SamplesOf(ours, pin),
                          ExpectedSamples(PacketsOf(peer, stream), {}, *first, {}));
    }
    // Two targets whose keyframes lie past 4 GiB, found by scanning (no index).
    const std::int64_t lastMs = video.back().dtsMs;
    for (const std::int64_t targetMs : {lastMs - 1500, lastMs - 200}) {
        SCOPED_TRACE(std::to_string(targetMs) + " ms");
        const SeekStart expected = ExpectedSeekStart(video, audio, targetMs, {});
        EXPECT_GT(expected.video->pos, kFourGiB);
        ExpectSeekStart(packets({"--start", SecondsText(targetMs)}), expected, *first, targetMs);
    }
}

} // namespace
