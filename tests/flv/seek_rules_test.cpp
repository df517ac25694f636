// Seek rules that a single wrong comparison breaks silently: HEVC random-access pictures
// marked as inter frames, forward windows that widen over a large file, the lower edge of
// the keyframe-seek window, and a file without a duration.
#include "platform/sdk/reference_time_units.h"
#include "tests/flv/flv_files.h"
#include "tests/flv/flv_graph.h"
#include "tests/hevc/x265_parameter_sets.h"
#include "tests/support/trace_recorder.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using flvtest::Bytes;
using flvtest::FlvBuilder;

constexpr REFERENCE_TIME kMs = kReferenceTimePerMs;
constexpr std::uint8_t kFrameMark = 0xAA;

// A video stream of one picture every 40 ms, with AAC audio every 23 ms.
struct AvPlan {
    std::uint8_t codec = kFlvCodecAvc; // 7, 12 or 13
    int frames = 250;
    std::function<bool(int)> isKey = [](int i) { return i % 10 == 0; };
    // Bytes of picture i's NAL unit (at least 5).
    std::function<std::size_t(int)> unitSize = [](int) { return std::size_t{8}; };
    bool audio = true;
    // No audio tag after the first and up to the second of these times (ms).
    std::uint32_t audioGapAfter = 0;
    std::uint32_t audioGapUntil = 0;
    bool startCodes = false;  // HEVC units behind start codes instead of length fields
    bool keysAsInter = false; // random-access pictures marked FrameType 2, as some muxers do
    bool unreliableSizes = false;
};

// Picture i: one NAL unit (IDR or trailing picture), ending with i and a mark, so that a
// delivered sample tells which picture it is.
Bytes Picture(const AvPlan& plan, int i, bool key) {
    const std::size_t size = plan.unitSize(i);
    flvtest::ByteWriter w;
    w.U32(plan.startCodes ? 1 : static_cast<std::uint32_t>(size));
    if (plan.codec == kFlvCodecAvc) {
        w.U8(key ? 0x65 : 0x41).U8(0x88);
    } else {
        w.U8((key ? 19 : 1) << 1).U8(0x01); // IDR_W_RADL or TRAIL_R, layer 0, temporal id 1
    }
    w.Fill(size - 5, 0x22).U8(i & 0xFF).U8(i >> 8).U8(kFrameMark);
    return w.Take();
}

Bytes SequenceHeader(std::uint8_t codec) {
    if (codec == kFlvCodecAvc) {
        return flvtest::AvcDecoderConfig({flvfiles::kSps}, {flvfiles::kPps});
    }
    const auto units = flvtest::SplitStartCodes(hevctest::kX265Cif25);
    return flvtest::HevcDecoderConfig({units[0]}, {units[1]}, {units[2]});
}

Bytes AvFile(const AvPlan& plan) {
    FlvBuilder b;
    b.NalVideo(0, kFlvFrameKey, plan.codec, kFlvAvcSequenceHeader, 0, SequenceHeader(plan.codec));
    if (plan.unreliableSizes) {
        b.OverrideNextPreviousTagSize(1);
    }
    if (plan.audio) {
        Bytes header = {kFlvAacSequenceHeader};
        header.insert(header.end(), flvfiles::kAacConfig.begin(), flvfiles::kAacConfig.end());
        b.Audio(0, kFlvSoundAac, 3, 1, 1, header);
    }
    std::uint32_t audioMs = 0;
    for (int i = 0; i < plan.frames; ++i) {
        const auto t = static_cast<std::uint32_t>(40 * i);
        const bool key = plan.isKey(i);
        const std::uint8_t frameType = key && !plan.keysAsInter ? kFlvFrameKey : kFlvFrameInter;
        b.NalVideo(t, frameType, plan.codec, kFlvAvcNalu, 0, Picture(plan, i, key));
        for (; plan.audio && audioMs <= t + 40; audioMs += 23) {
            if (audioMs <= plan.audioGapAfter || audioMs > plan.audioGapUntil) {
                b.Audio(audioMs, kFlvSoundAac, 3, 1, 1, flvfiles::kAacFrame);
            }
        }
    }
    return b.Build();
}

// The picture a sample holds, or -1.
int PictureOf(const ReceivedSample& s) {
    const std::size_t n = s.data.size();
    return n >= 3 && s.data[n - 1] == kFrameMark ? s.data[n - 3] | (s.data[n - 2] << 8) : -1;
}

// What the sinks received when `file` is played from `target` (a seek recorded while stopped).
std::vector<ReceivedSample> VideoFrom(const Bytes& file, REFERENCE_TIME target,
                                      bool keyframeSeek = false) {
    FlvGraph g(file);
    g.PlayFrom(target, keyframeSeek);
    return g.Stream("Video").samples;
}

TEST(SeekRulesTest, HevcRandomAccessPicturesMarkedAsInterFramesEndTheBackwardScan) {
    struct Case {
        const char* what;
        std::uint8_t codec;
        bool startCodes;
        int firstPicture; // of the delivered video
    };
    const Case cases[] = {
        {"CodecID 13, length-prefixed units", kFlvCodecHevc13, false, 170},
        {"CodecID 13, start-code units", kFlvCodecHevc13, true, 170},
        // The rule holds for CodecID 13 streams only: the scan runs back to the sequence
        // header, the only tag marked as a key frame.
        {"CodecID 12", kFlvCodecHevc12, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AvPlan plan;
        plan.codec = c.codec;
        plan.startCodes = c.startCodes;
        plan.keysAsInter = true; // an IDR picture every 400 ms, each marked FrameType 2
        const auto video = VideoFrom(AvFile(plan), 7000 * kMs);
        ASSERT_FALSE(video.empty());
        EXPECT_EQ(PictureOf(video.front()), c.firstPicture);
        EXPECT_EQ(video.front().start, (40 * c.firstPicture - 7000) * kMs);
    }
}

// The start of every window the forward scan widened from, in order.
std::vector<LONGLONG> WidenedWindowStarts(const flvtest::TraceRecorder& trace) {
    const std::string from = "the window from byte ";
    std::vector<LONGLONG> starts;
    for (const std::string& line : trace.Lines()) {
        const std::size_t at = line.find(from);
        if (at != std::string::npos && line.find("widening it") != std::string::npos) {
            starts.push_back(std::stoll(line.substr(at + from.size())));
        }
    }
    return starts;
}

TEST(SeekRulesTest, ForwardScanWidensItsWindowUntilItHoldsAKeyframe) {
    // 640 pictures of exactly 4 KiB a record (2.5 MiB), sizes not trusted; the target lies
    // just after picture 600, about 1.4 pictures before the position estimate.
    constexpr LONGLONG kRecord = 4096;
    constexpr LONGLONG kFirstWindow = 256 * 1024;
    struct Case {
        int keyframe; // the only picture between the start and the target marked key
        int widenings;
        int firstPicture;
    };
    const Case cases[] = {
        {590, 0, 590}, // 46 KiB before the estimate: inside the first window
        {425, 1, 425}, // 722 KiB: inside the second, which begins 768 KiB back
        {216, 2, 216}, // 1541 KiB: inside the third, 1792 KiB back
        {0, 3, 0},     // only at the start: the fourth window is cut at the data start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "keyframe " << c.keyframe);
        AvPlan plan;
        plan.audio = false;
        plan.frames = 640;
        plan.unreliableSizes = true;
        plan.isKey = [&c](int i) { return i == c.keyframe; };
        plan.unitSize = [](int) {
            return static_cast<std::size_t>(kRecord - kFlvRecordHeaderSize -
                                            kFlvMediaSubHeaderSize - kFlvAvcPacketHeaderSize - 4);
        };
        flvtest::TraceRecorder trace;
        const auto video = VideoFrom(AvFile(plan), (40 * 600 + 20) * kMs);
        ASSERT_FALSE(video.empty());
        EXPECT_EQ(PictureOf(video.front()), c.firstPicture);
        const std::vector<LONGLONG> starts = WidenedWindowStarts(trace);
        ASSERT_EQ(starts.size(), static_cast<std::size_t>(c.widenings)) << trace.Text();
        // Each window begins twice as far back as the one before, counted from where the
        // one before found its first tag (within a record of its start).
        for (std::size_t i = 1; i < starts.size(); ++i) {
            const LONGLONG step = kFirstWindow << i;
            EXPECT_LE(starts[i - 1] - starts[i], step) << trace.Text();
            EXPECT_GT(starts[i - 1] - starts[i], step - kRecord) << trace.Text();
        }
    }
}

TEST(SeekRulesTest, KeyframeSeekTakesNoKeyframeAtOrBeforeTheWindowStart) {
    // The first 100 pictures (4 s) hold nearly all the bytes, so the position estimate for
    // 6.8 s lies near 2.9 s and the forward scan meets every keyframe from there on: 4.8 s
    // lies exactly 2 s before the target, outside the window, and 5.2 s is the first inside.
    AvPlan plan;
    plan.unitSize = [](int i) { return std::size_t{i < 100 ? 2000u : 8u}; };
    for (const bool unreliable : {false, true}) {
        SCOPED_TRACE(unreliable ? "forward windows" : "previous tag sizes");
        plan.unreliableSizes = unreliable;
        const auto video = VideoFrom(AvFile(plan), 6800 * kMs, true);
        ASSERT_FALSE(video.empty());
        EXPECT_EQ(PictureOf(video.front()), 130);
        EXPECT_EQ(video.front().start, 0); // the segment moved to the keyframe
    }
}

TEST(SeekRulesTest, KeyframeSeekScanningBackTakesAKeyframeAtTheWindowStartOnlyWithAudio) {
    // Scanning back from 6.8 s, the keyframe at 4.8 s lies at the window's start, so it is
    // not taken on its own: no audio tag lies between it and the target, and the scan goes
    // on to the audio tag at 4.784 s before it, where the segment then starts.
    AvPlan plan;
    plan.isKey = [](int i) { return i == 0 || i == 120; };
    plan.audioGapAfter = 4800;
    plan.audioGapUntil = 6800;
    const auto video = VideoFrom(AvFile(plan), 6800 * kMs, true);
    ASSERT_FALSE(video.empty());
    EXPECT_EQ(PictureOf(video.front()), 120);
    EXPECT_EQ(video.front().start, (4800 - 4784) * kMs);
}

TEST(SeekRulesTest, WithoutADurationASeekStartsAtTheData) {
    // A file still being written and without metadata has no duration yet.
    const Bytes file = AvFile(AvPlan{});
    FlvGraph::Options options;
    options.growingTotal = static_cast<LONGLONG>(file.size()) + 1000;
    options.initialBytes = file.size();
    FlvGraph g(file, options);
    ASSERT_EQ(g.Connect(), S_OK);
    ASSERT_EQ(g.Splitter().Duration(), 0);
    ASSERT_EQ(g.Seek(5000 * kMs), S_OK);
    ASSERT_EQ(g.Run(), S_OK);
    const bool last = WaitUntil([&] {
        const auto video = g.Stream("Video").samples;
        return !video.empty() && PictureOf(video.back()) == 249;
    });
    ASSERT_TRUE(last) << "the last picture was not delivered";
    g.Stop();
    const auto video = g.Stream("Video").samples;
    EXPECT_EQ(PictureOf(video.front()), 0);
    EXPECT_EQ(video.size(), 250u);
}

} // namespace
