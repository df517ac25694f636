// Seeking: after `packets --start S` the first video sample is the keyframe at or before
// the target that FFmpeg lists, and the audio starts at the packet FFmpeg resumes with there.
#include "tests/conformance/conformance_fixture.h"
#include "tests/conformance/seek_expectation.h"

#include <algorithm>

namespace {

struct SeekTargets {
    const char* file;
    std::vector<std::int64_t> targetsMs;
};

// Targets between keyframes, on one, close before one and near the end; for the files that
// start at 10 s, targets within the clip and past its end; for a stream that begins 3 s late,
// targets before and after it begins.
const std::vector<SeekTargets> kSeeks = {
    {"h264_bframes_aac.flv", {500, 1000, 1500, 2720, 3900}},
    {"h264_bframes_aac_index.flv", {500, 1000, 1500, 2720, 3900}},
    {"h264_bframes_aac_no_metadata.flv", {500, 1000, 1500, 2720, 3900}},
    {"h263_mp3.flv", {500, 1000, 1500, 2720, 3900}},
    {"mp3_44100_stereo.flv", {500, 1000, 2720, 3900}},
    {"h264_bframes_aac_start10.flv", {1500, 10500, 11000, 12700}},
    {"h264_bframes_aac_start10_index.flv", {1500, 2200, 10500}},
    {"h263_mp3_start10.flv", {1030, 1500, 2720, 11000}},
    {"h264_bframes_aac_copyts3600.flv", {500, 1500, 2720, 3900}},
    {"h264_bframes_aac_copyts5000_index.flv", {500, 1500, 2720, 3900}},
    {"h264_bframes_aac_copyts5000_no_metadata.flv", {500, 1500, 2720, 3900}},
    {"gst_h264_aac.flv", {500, 1000, 1500, 2720}},
    {"gst_h264_aac_streamable.flv", {500, 1000, 1500, 2720}},
    {"gst_h264_mp3.flv", {500, 1500, 2720}},
    {"gst_aac.flv", {500, 1500, 2720}},
    {"gst_h264_aac_yamdi.flv", {500, 1000, 1500, 2720}},
    {"gst_h264_aac_flvmeta.flv", {500, 1000, 1500, 2720}},
    {"h264_bframes_aac_pipe.flv", {500, 1500, 2720}},
    {"h264_bframes_aac_pipe_index.flv", {500, 1500, 2720}},
    {"h264_bframes_aac_audio_late.flv", {1500, 3500, 5000}},
    {"h264_bframes_aac_video_late.flv", {1500, 3500, 5000}},
    {"h264_bframes_aac_cut.flv", {500, 1500}},
    {"h264_bframes_aac_cut_copyts.flv", {500, 1500}},
    {"h264_bframes_aac_yamdi.flv", {500, 1000, 1500, 2720, 3900}},
    {"h264_bframes_aac_flvmeta.flv", {500, 1000, 1500, 2720, 3900}},
    {"h264_bframes_aac_copyts3600_yamdi.flv", {500, 1500, 2720, 3900}},
    {"h264_bframes_aac_copyts3600_flvmeta.flv", {500, 1500, 2720, 3900}},
};

const std::vector<std::int64_t>& TargetsOf(const std::string& file) {
    for (const SeekTargets& s : kSeeks) {
        if (file == s.file) {
            return s.targetsMs;
        }
    }
    static const std::vector<std::int64_t> none;
    return none;
}

std::vector<std::string> SeekFiles() {
    std::vector<std::string> files;
    for (const SeekTargets& s : kSeeks) {
        files.emplace_back(s.file);
    }
    return files;
}

class SeekConformanceTest : public ConformanceTest {
protected:
    void SetUp() override {
        ConformanceTest::SetUp();
        made = Make();
        const std::vector<PeerPacket> peer = ProbePackets(made.flv);
        video = PacketsOf(peer, "video");
        audio = PacketsOf(peer, "audio");
        first = FirstTimestamp(Tags(made.flv)).value_or(0);
    }

    SeekStart Expected(std::int64_t targetMs) const {
        // A target counts from the first tag with media, FFmpeg's times are tag times.
        const SeekRules rules{Has("audio", Difference::kScanSeekStartsAtEarlierAudio)};
        return ExpectedSeekStart(video, audio, std::int64_t{first} + targetMs, rules);
    }

    MadeFile made;
    std::vector<PeerPacket> video;
    std::vector<PeerPacket> audio;
    std::uint32_t first = 0;
    bool earlierAudioSeen = false;
};

TEST_P(SeekConformanceTest, FirstSamplesAreThoseFfmpegListsAtTheTarget) {
    for (const std::int64_t targetMs : TargetsOf(GetParam())) {
        SCOPED_TRACE(std::to_string(targetMs) + " ms");
        const std::vector<OurSample> ours = Packets(made.flv, {"--start", SecondsText(targetMs)});
        const SeekStart expected = Expected(targetMs);
        earlierAudioSeen = earlierAudioSeen || expected.earlierAudio;
        ExpectSeekStart(ours, expected, first, targetMs);
    }
    if (Has("audio", Difference::kScanSeekStartsAtEarlierAudio)) {
        EXPECT_TRUE(earlierAudioSeen) << "the known difference does not show";
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, SeekConformanceTest, ::testing::ValuesIn(SeekFiles()),
                         CorpusTestName);

} // namespace
