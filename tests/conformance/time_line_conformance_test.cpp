// The duration of files whose times begin late (copied timestamps, the sequence headers at 0):
// the clip's length, counted from the first tag with media as the samples are.
#include "platform/sdk/reference_time_units.h"
#include "tests/conformance/conformance_fixture.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The reference time in parentheses on the duration line of `flvsplit info`.
std::int64_t InfoDuration(const std::string& info) {
    for (const std::string& line : Lines(info)) {
        if (line.find("  duration ") == 0) {
            const std::size_t open = line.find('(');
            return open == std::string::npos ? -1 : std::stoll(line.substr(open + 1));
        }
    }
    return -1;
}

class TimeLineConformanceTest : public ConformanceTest {};

TEST_P(TimeLineConformanceTest, TheDurationIsTheClipsLength) {
    const MadeFile made = Make();
    const ProcessResult info = Run({"info", made.flv.string()});
    ASSERT_EQ(info.status, 0) << info.err;
    const std::int64_t ours = InfoDuration(info.out);
    const std::vector<PeerPacket> peer = ProbePackets(made.flv);
    ASSERT_FALSE(peer.empty());
    const std::int64_t first = FirstTimestamp(Tags(made.flv)).value_or(0);
    ASSERT_GT(first, 3'000'000) << "the media begins late";
    if (GetParam().find("no_metadata") == std::string::npos) {
        // FFmpeg reads the duration its muxer wrote.
        const ProcessResult probe = RunFfmpeg(
            "ffprobe", {"-show_entries", "format=duration", "-of", "csv=p=0", made.flv.string()});
        ASSERT_EQ(probe.status, 0) << probe.err;
        EXPECT_EQ(ours, std::llround(std::stod(probe.out) * 1000) * kReferenceTimePerMs);
    } else {
        // FFmpeg counts its estimate from 0; the span of its packets' tag times is the clip.
        const auto last = std::max_element(
            peer.begin(), peer.end(),
            [](const PeerPacket& a, const PeerPacket& b) { return a.dtsMs < b.dtsMs; });
        EXPECT_EQ(ours, (last->dtsMs - first) * kReferenceTimePerMs);
    }
    EXPECT_LT(ours, 4'200 * kReferenceTimePerMs); // four seconds of picture and tone
}

INSTANTIATE_TEST_SUITE_P(Corpus, TimeLineConformanceTest,
                         ::testing::Values("h264_bframes_aac_copyts3600.flv",
                                           "h264_bframes_aac_copyts5000_index.flv",
                                           "h264_bframes_aac_copyts5000_no_metadata.flv"),
                         CorpusTestName);

} // namespace
