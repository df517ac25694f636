// Recordings whose timestamps restart, wrap at 2^24 ms or leap an hour, made from FFmpeg's
// tags: the samples are FFmpeg's packets, their times lie on our repaired time line (FFmpeg
// 5.1 passes the raw times on), seeks land on that line's keyframe at or before the target,
// and the duration is the repaired span. Files joined with cat play through where FFmpeg
// stops, and what flvsplit extracts from them decodes as the two files do one after the other.
#include "platform/sdk/reference_time_units.h"
#include "tests/conformance/conformance_fixture.h"
#include "tests/conformance/packet_comparison.h"
#include "tests/conformance/recording_splice.h"
#include "tests/conformance/seek_expectation.h"
#include "tests/tools/support/decoded_frames.h"
#include "tests/tools/support/json_value.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kWrapMs = 1u << 24;
constexpr std::int64_t kHourMs = 3'600'000;
// Where the wrapped recording begins: 2 s before the wrap.
constexpr std::int64_t kWrapStartMs = kWrapMs - 2000;

// Three seconds (longer than the backward jump that is repaired) of H.264 with B-frames and AAC.
// Noise substitution is off so that an AAC frame decodes the same after another file's frames as
// after silence but for the overlap.
std::vector<std::string> Encode(const char* picture, const char* tone, const char* seconds) {
    const std::string length = std::string(":duration=") + seconds;
    return {
        "-f",       "lavfi",   "-i",       std::string(picture) + "=size=160x120:rate=25" + length,
        "-f",       "lavfi",   "-i",       std::string("sine=frequency=") + tone + length,
        "-c:v",     "libx264", "-pix_fmt", "yuv420p",
        "-g",       "10",      "-c:a",     "aac",
        "-aac_pns", "0",       "-f",       "flv"};
}

flvtest::Bytes Bytes(const std::filesystem::path& file) {
    const std::string text = ReadFile(file);
    return {text.begin(), text.end()};
}

std::int64_t InfoDuration(const ProcessResult& info) {
    const std::optional<JsonValue> parsed = ParseJson(info.out);
    return parsed ? static_cast<std::int64_t>((*parsed)["duration"].AsNumber()) : -1;
}

class RecordingRepairConformanceTest : public ConformanceTest {
protected:
    void SetUp() override {
        ConformanceTest::SetUp();
        firstFile = GeneratedMedia("recording_one.flv", Encode("testsrc", "440", "3"));
        secondFile = GeneratedMedia("recording_two.flv", Encode("testsrc2", "880", "3"));
        first = Bytes(firstFile);
        second = Bytes(secondFile);
    }

    // The first recording, then the second with `shiftMs` added to its times, as `name`;
    // `secondTag` is where the second part's first tag begins.
    std::filesystem::path Splice(const std::string& name, std::int64_t shiftMs) {
        flvtest::FlvBuilder out;
        AppendShiftedTags(out, first, 0);
        secondTag = AppendShiftedTags(out, second, shiftMs) + kFlvPreviousTagSizeBytes;
        return Write(name, out.Build());
    }

    std::filesystem::path Write(const std::string& name, const flvtest::Bytes& bytes) const {
        const std::filesystem::path file = Scratch(name);
        WriteFile(file, std::string(bytes.begin(), bytes.end()));
        return file;
    }

    // With `options`, our samples are FFmpeg's packets with `offsetMs` added to their times;
    // seeks to `targetsMs` on that time line land where FFmpeg's packets say; the duration is
    // the span from the origin to the last tag on it.
    void ExpectOnRepairedLine(const std::filesystem::path& flv,
                              const std::vector<std::string>& options,
                              const std::function<std::int64_t(const PeerPacket&)>& offsetMs,
                              const std::vector<std::int64_t>& targetsMs) const {
        const std::vector<PeerPacket> peer = Repaired(ProbePackets(flv), offsetMs);
        const std::vector<FlvTagSummary> tags = Tags(flv);
        const std::uint32_t origin = FirstTimestamp(tags).value_or(0);
        const std::vector<OurSample> ours = Packets(flv, options);
        for (const auto& [stream, pin] : kStreams) {
            SCOPED_TRACE(stream);
            const std::vector<PeerPacket> theirs = PacketsOf(peer, stream);
            ASSERT_FALSE(theirs.empty());
            ExpectSameSamples(SamplesOf(ours, pin), ExpectedSamples(theirs, tags, origin, {}));
        }

        std::vector<std::string> info = {"info", flv.string(), "--json"};
        info.insert(info.end(), options.begin(), options.end());
        const auto last = std::ranges::max(peer, {}, &PeerPacket::dtsMs);
        EXPECT_EQ(InfoDuration(Run(info)), (last.dtsMs - origin) * kReferenceTimePerMs);

        const std::vector<PeerPacket> video = PacketsOf(peer, "video");
        const std::vector<PeerPacket> audio = PacketsOf(peer, "audio");
        for (const std::int64_t targetMs : targetsMs) {
            SCOPED_TRACE(std::to_string(targetMs) + " ms");
            std::vector<std::string> seek = options;
            seek.insert(seek.end(), {"--start", SecondsText(targetMs)});
            // Without a keyframe index the audio may start at the last audio tag before the
            // keyframe, as for FFmpeg's own files without one.
            const SeekStart expected =
                ExpectedSeekStart(video, audio, origin + targetMs, SeekRules{true});
            ExpectSeekStart(Packets(flv, seek), expected, origin, targetMs);
        }
    }

    // From the second part on, FFmpeg's times go back or leap where ours go on.
    void ExpectFfmpegPassesTheRawTimes(const std::filesystem::path& flv,
                                       std::int64_t secondPartFirstMs) const {
        const std::vector<PeerPacket> peer = ProbePackets(flv);
        const auto part =
            std::ranges::find_if(peer, [this](const PeerPacket& p) { return p.pos >= secondTag; });
        ASSERT_NE(part, peer.end());
        EXPECT_EQ(part->dtsMs, secondPartFirstMs);
    }

    // The offset of the second part's packets, else 0.
    std::function<std::int64_t(const PeerPacket&)> SecondPartOffset(std::int64_t offsetMs) const {
        return [this, offsetMs](const PeerPacket& p) {
            return p.pos >= secondTag ? offsetMs : std::int64_t{0};
        };
    }

    std::filesystem::path firstFile;
    std::filesystem::path secondFile;
    flvtest::Bytes first;
    flvtest::Bytes second;
    std::uint64_t secondTag = 0;
};

// A publisher that reconnects starts again at 0, with its sequence headers. The right answer
// is the second half 1 ms after the first half's latest tag: the time line must not go back
// (a renderer drops what it takes for late samples), one offset for both streams keeps them
// in sync, and how long the publisher was away is not in the file, so the shortest step is
// taken. FFmpeg 5.1 starts the second half at 0 again.
TEST_F(RecordingRepairConformanceTest, ATimestampRestartContinuesAfterTheFirstPart) {
    const std::filesystem::path flv = Splice("restart.flv", 0);
    ExpectFfmpegPassesTheRawTimes(flv, 0);
    const std::int64_t offset = std::int64_t{LastTagTime(first)} + 1;
    ExpectOnRepairedLine(flv, {}, SecondPartOffset(offset), {500, 2000, 3500, 5000});
}

// A writer that ignores the extended timestamp byte wraps from 2^24 - 1 ms to 0. The right
// answer is the time the writer meant, 2^24 ms more from the wrap on: the spacing stays
// exact. FFmpeg 5.1 takes the wrapped times for a wrap of its 32-bit time stamps and puts
// them 2^32 ms on.
TEST_F(RecordingRepairConformanceTest, A24BitWrapContinuesWithTheTimesTheWriterMeant) {
    flvtest::FlvBuilder out;
    AppendShiftedTags(out, first, kWrapStartMs, true);
    AppendShiftedTags(out, second, kWrapStartMs + LastTagTime(first) + 40, true);
    const std::filesystem::path flv = Write("wrap.flv", out.Build());
    const std::vector<FlvTagSummary> tags = Tags(flv);
    const auto wrap = std::ranges::find_if(tags, [](const FlvTagSummary& t) {
        return t.type != kFlvTagScript && t.timeMs < kWrapStartMs;
    });
    ASSERT_NE(wrap, tags.end());
    const auto meant = [wrapTag = wrap->tagStart](const PeerPacket& p) {
        const std::int64_t raw = p.dtsMs & (kWrapMs - 1);
        return (p.pos >= wrapTag ? raw + kWrapMs : raw) - p.dtsMs;
    };
    ExpectOnRepairedLine(flv, {}, meant, {1000, 1900, 2500, 4500});
}

// A jump of an hour is also what a live recording's real pause looks like: it is kept, as
// FFmpeg keeps it, unless the user asks for forward jumps to be closed up; then the second
// part follows the first as after a restart.
TEST_F(RecordingRepairConformanceTest, AForwardJumpOfAnHourIsClosedUpOnlyWhenAsked) {
    const std::int64_t jumpMs = LastTagTime(first) + kHourMs;
    const std::filesystem::path flv = Splice("forward_jump.flv", jumpMs);
    ExpectFfmpegPassesTheRawTimes(flv, jumpMs);
    ExpectOnRepairedLine(flv, {}, SecondPartOffset(0), {500, 1500});
    const std::int64_t closed = std::int64_t{LastTagTime(first)} + 1 - jumpMs;
    ExpectOnRepairedLine(flv, {"--repair-forward-jumps"}, SecondPartOffset(closed),
                         {500, 2000, 3500, 5000});
}

// FFmpeg 5.1 stops at the second file's header; we play through into the second file with
// its times continued. What flvsplit extracts decodes as FFmpeg decodes the two files one
// after the other, but for the first audio frame of the second: an AAC frame's output
// overlaps the frame before it, which is the first file's last frame in one stream and
// silence for a decoder that starts afresh.
TEST_F(RecordingRepairConformanceTest, FilesJoinedWithCatPlayThroughAndDecodeAsBothFiles) {
    const std::filesystem::path flv = Scratch("joined.flv");
    WriteFile(flv, ReadFile(firstFile) + ReadFile(secondFile));
    EXPECT_EQ(ProbePackets(flv).size(), ProbePackets(firstFile).size());
    const std::vector<OurSample> ours = Packets(flv);
    EXPECT_EQ(ours.size(), ProbePackets(firstFile).size() + ProbePackets(secondFile).size());

    const std::filesystem::path out = Scratch("out");
    const ProcessResult r = Run({"extract", flv.string(), "-o", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* stream : {"v", "a"}) {
        SCOPED_TRACE(stream);
        std::vector<std::string> both = DecodedFrameHashes(firstFile, stream);
        const std::size_t join = both.size();
        const std::vector<std::string> secondFrames = DecodedFrameHashes(secondFile, stream);
        both.insert(both.end(), secondFrames.begin(), secondFrames.end());
        std::vector<std::string> extracted = DecodedFrameHashes(
            out / (stream == std::string("v") ? "joined.video.h264" : "joined.audio.aac"), stream);
        ASSERT_EQ(extracted.size(), both.size());
        if (stream == std::string("a")) {
            EXPECT_NE(extracted[join], both[join]) << "the overlap at the join";
            extracted[join] = both[join];
        }
        EXPECT_EQ(extracted, both);
    }
}

} // namespace
