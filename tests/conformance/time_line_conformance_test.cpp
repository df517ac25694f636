// The duration: the clip's length, counted from the first tag with media as the samples are;
// FFmpeg's where it reads one the writer got right, else the span of the tag times.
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

// What the duration must be.
enum class Expected {
    kFfmpegs,           // the one FFmpeg reads from the metadata
    kFfmpegsFromOrigin, // FFmpeg's less the time origin: the metadata holds the last file time
    kTagSpan,           // the span from the origin to the last tag's time
};

struct DurationCase {
    const char* file;
    Expected expected;
    const char* why;
};

constexpr const char* kWritten = "the writer put the duration in the metadata";
constexpr const char* kNoDuration = "no duration written: FFmpeg counts its estimate from 0";
constexpr const char* kPipe =
    "written to a pipe, FFmpeg cannot go back to fill in the duration (it stays 0): ffprobe "
    "estimates one from the bit rate and GStreamer's flvdemux has none";

const DurationCase kCases[] = {
    {"h264_bframes_aac_copyts3600.flv", Expected::kFfmpegs, kWritten},
    {"h264_bframes_aac_copyts5000_index.flv", Expected::kFfmpegs, kWritten},
    {"h264_bframes_aac_copyts5000_no_metadata.flv", Expected::kTagSpan, kNoDuration},
    {"h264_bframes_aac_pipe.flv", Expected::kTagSpan, kPipe},
    {"h264_bframes_aac_pipe_index.flv", Expected::kTagSpan, kPipe},
    {"h264_bframes_aac_audio_late.flv", Expected::kFfmpegs, kWritten},
    {"h264_bframes_aac_video_late.flv", Expected::kFfmpegs, kWritten},
    {"h264_bframes_aac_cut.flv", Expected::kFfmpegs, kWritten},
    {"h264_bframes_aac_cut_copyts.flv", Expected::kFfmpegs, kWritten},
    {"gst_h264_aac.flv", Expected::kFfmpegs, kWritten},
    {"gst_h264_aac_streamable.flv", Expected::kFfmpegs, kWritten},
    {"gst_aac.flv", Expected::kFfmpegs, kWritten},
    {"h264_bframes_aac_yamdi.flv", Expected::kFfmpegs, kWritten},
    {"h264_bframes_aac_flvmeta.flv", Expected::kFfmpegs, kWritten},
    {"gst_h264_aac_yamdi.flv", Expected::kFfmpegs, kWritten},
    {"gst_h264_aac_flvmeta.flv", Expected::kFfmpegs, kWritten},
    // FFmpeg believes these and shows an hour and two hours for four seconds.
    {"h264_bframes_aac_copyts3600_yamdi.flv", Expected::kFfmpegsFromOrigin,
     "yamdi writes the last tag's time, 3603.88 s, on a recording that begins at 3599.92 s"},
    {"h264_bframes_aac_copyts3600_flvmeta.flv", Expected::kTagSpan,
     "flvmeta writes 7203.8 s, neither the length nor the end of a recording of 3599.92 s to "
     "3603.99 s"},
};

// Every duration is the clip's length to within a frame or two of audio and video.
constexpr std::int64_t kClipTolerance = 200 * kReferenceTimePerMs;

std::vector<std::string> DurationFiles() {
    std::vector<std::string> files;
    for (const DurationCase& c : kCases) {
        files.emplace_back(c.file);
    }
    return files;
}

const DurationCase& CaseOf(const std::string& file) {
    return *std::find_if(std::begin(kCases), std::end(kCases),
                         [&](const DurationCase& c) { return file == c.file; });
}

class TimeLineConformanceTest : public ConformanceTest {};

TEST_P(TimeLineConformanceTest, TheDurationIsTheClipsLength) {
    const DurationCase& c = CaseOf(GetParam());
    SCOPED_TRACE(c.why);
    const MadeFile made = Make();
    const ProcessResult info = Run({"info", made.flv.string()});
    ASSERT_EQ(info.status, 0) << info.err;
    const std::int64_t ours = InfoDuration(info.out);
    const std::vector<PeerPacket> peer = ProbePackets(made.flv);
    ASSERT_FALSE(peer.empty());
    const std::int64_t first = FirstTimestamp(Tags(made.flv)).value_or(0);
    const auto last =
        std::max_element(peer.begin(), peer.end(), [](const PeerPacket& a, const PeerPacket& b) {
            return a.dtsMs < b.dtsMs;
        });
    const std::int64_t span = (last->dtsMs - first) * kReferenceTimePerMs;
    const ProcessResult probe = RunFfmpeg(
        "ffprobe", {"-show_entries", "format=duration", "-of", "csv=p=0", made.flv.string()});
    ASSERT_EQ(probe.status, 0) << probe.err;
    const std::int64_t ffmpegs = std::llround(std::stod(probe.out) * kReferenceTimePerSecond);
    switch (c.expected) {
    case Expected::kFfmpegs:
        EXPECT_EQ(ours, ffmpegs);
        break;
    case Expected::kFfmpegsFromOrigin:
        EXPECT_EQ(ours, ffmpegs - first * kReferenceTimePerMs);
        break;
    case Expected::kTagSpan:
        EXPECT_EQ(ours, span);
        break;
    }
    EXPECT_NEAR(ours, span, kClipTolerance);
}

INSTANTIATE_TEST_SUITE_P(Corpus, TimeLineConformanceTest, ::testing::ValuesIn(DurationFiles()),
                         CorpusTestName);

} // namespace
