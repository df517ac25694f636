// The splitter's trace: a damaged tag, a refused stream and a seek that falls back each say
// what was found and what was done, with the byte and the time.
#include "tests/flv/flv_files.h"
#include "tests/flv/flv_graph.h"
#include "tests/support/trace_recorder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using flvtest::Bytes;
using flvtest::FlvBuilder;
using flvtest::TraceRecorder;
namespace amf = flvtest::amf;

constexpr REFERENCE_TIME kMs = 10'000;
const Bytes kMp3Frame = {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0};
const Bytes kVp6Key = {0, 0, 0, 0, 0, 15, 20, 0, 0, 0};

// The builder returns where a record starts, at its PreviousTagSize, while the trace names the
// type byte 4 further on. The record at 9 is thus "tag at byte 13".
std::string TagAt(std::size_t record) {
    return "tag at byte " + std::to_string(record + kFlvPreviousTagSizeBytes);
}

TEST(TraceLinesTest, DamagedTagsAreNamedWhereTheyAre) {
    FlvBuilder b;
    b.Audio(0, kFlvSoundMp3, 3, 1, 1, kMp3Frame);
    // Its DataSize is true, so the reader can step over it to the audio tag at 52 ms; that is why
    // both good frames are still delivered.
    const std::size_t unknown = b.Tag(0x0F, 26, Bytes(20, 0x11));
    b.Audio(52, kFlvSoundMp3, 3, 1, 1, kMp3Frame);
    const std::size_t cut = b.Audio(78, kFlvSoundMp3, 3, 1, 1, Bytes(100, 0));
    Bytes file = b.Build();
    // The 60 bytes are the 4 of the trailing size field and 56 of the 101 data bytes, hence the 45
    // that the trace reports as remaining.
    file.resize(file.size() - 60); // the last tag loses the end of its data

    TraceRecorder trace;
    FlvGraph g(file);
    ASSERT_EQ(g.Connect(), S_OK);
    ASSERT_TRUE(g.PlayToEnd());
    EXPECT_EQ(g.Stream("Audio").samples.size(), 2u);
    EXPECT_TRUE(trace.Saw(TagAt(unknown) + " (26 ms): unknown type 15; its 20 bytes are skipped"))
        << trace.Text();
    EXPECT_TRUE(trace.Saw(TagAt(cut) + " (78 ms) claims 101 bytes, 45 remain; not read"))
        << trace.Text();
}

TEST(TraceLinesTest, ARefusedStreamSaysWhy) {
    FlvBuilder version2(kFlvHeaderSize, 2);
    version2.Audio(0, kFlvSoundMp3, 3, 1, 1, kMp3Frame);

    FlvBuilder deviceSpecific;
    const std::size_t deviceTag =
        deviceSpecific.Audio(0, kFlvSoundDeviceSpecific, 1, 1, 0, Bytes(10, 1));
    // The file also has a video stream, so the refusal expected here concerns the audio alone.
    deviceSpecific.Video(0, kFlvFrameKey, kFlvCodecVp6, kVp6Key);

    FlvBuilder badAac;
    // Sampling frequency index 15 does not exist.
    badAac.Audio(0, kFlvSoundAac, 3, 1, 1, Bytes{kFlvAacSequenceHeader, 0x17, 0x90});

    FlvBuilder screen;
    const std::size_t screenTag = screen.Video(40, kFlvFrameKey, kFlvCodecScreenVideo, Bytes(8, 0));

    struct Case {
        const char* name;
        Bytes file;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"version 2", version2.Build(), {"FLV version 2 at byte 3, only version 1 is read"}},
        {"device-specific sound",
         deviceSpecific.Build(),
         {"sound format 15 is not supported",
          "audio " + TagAt(deviceTag) + " (0 ms) refused; the stream is not looked for again"}},
        {"AAC config",
         badAac.Build(),
         {"sampling frequency index 15, channel configuration 2; out of range",
          "no audio or video stream found in the first 1 tags; refused"}},
        {"screen video",
         screen.Build(),
         {"video key frame at byte " + std::to_string(screenTag + kFlvPreviousTagSizeBytes) +
              " (40 ms): codec id 3 is not supported",
          "video: 1 tags among the first 1 gave no media type"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceRecorder trace;
        FlvGraph g(c.file);
        // The result is not checked: connecting may fail in these cases, and the trace has to give
        // the reason either way.
        g.ConnectSplitter();
        for (const std::string& line : c.lines) {
            EXPECT_TRUE(trace.Saw(line)) << line << "\nin\n" << trace.Text();
        }
    }
}

flvfiles::AvFile LongFile() {
    flvfiles::AvFile plan;
    plan.frames = 250; // 10 s, keyframes every 400 ms
    // `keyframeIndex` is left alone: a seek that could use an index would not need the scans whose
    // trace is expected.
    plan.metadata = true;
    return plan;
}

// The trace of a seek to `target` while stopped, then playback.
std::string SeekTrace(const Bytes& file, REFERENCE_TIME target) {
    FlvGraph g(file);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one.
    EXPECT_EQ(g.Connect(), S_OK);
    // Created after Connect, so that the text covers the seek and the playback but not the
    // connecting.
    TraceRecorder trace;
    EXPECT_EQ(g.Seek(target), S_OK);
    EXPECT_TRUE(g.PlayToEnd());
    return trace.Text();
}

TEST(TraceLinesTest, ASeekThatFallsBackSaysWhereItWent) {
    Bytes unreliable = flvfiles::AvcAac(LongFile());
    // The first record starts at 9 and its type byte is at 13, so bytes 14 to 16 hold its
    // DataSize, high byte first.
    const std::size_t firstDataSize =
        (std::size_t{unreliable[14]} << 16) | (unreliable[15] << 8) | unreliable[16];
    // 9 + 15 + DataSize is where the second record's PreviousTagSize starts, and 3 further on is
    // its lowest byte. The XOR changes that byte whatever it held, so the field no longer matches
    // the first tag.
    unreliable[kFlvHeaderSize + kFlvRecordHeaderSize + firstDataSize + 3] ^= 0x55;

    FlvBuilder pointless; // sizes that lead the backward scan nowhere
    pointless.Script("onMetaData", {{"duration", amf::Number(20)}});
    pointless.Video(0, kFlvFrameKey, kFlvCodecVp6, kVp6Key);
    for (int i = 1; i < 200; ++i) {
        if (i > 110) {
            // From 11.1 s on the sizes are 0 and 0xFFFFFFF0 by turns, so a scan back from 15 s
            // cannot step from record to record to the only keyframe, at 0 s. The earlier sizes
            // stay true, and the expected line is that of a backward scan, not of the forward one
            // used for untrusted sizes.
            pointless.OverrideNextPreviousTagSize(i % 2 ? 0 : 0xFFFFFFF0);
        }
        pointless.Video(100 * i, kFlvFrameInter, kFlvCodecVp6, Bytes(30, 0x22));
    }

    struct Case {
        const char* name;
        Bytes file;
        REFERENCE_TIME target;
        std::string line;
    };
    const Case cases[] = {
        {"unreliable sizes", unreliable, 7000 * kMs,
         "seek 7.000 s: no keyframe index and PreviousTagSize not trusted; scanning forward"},
        {"backward scan", pointless.Build(), 15000 * kMs,
         "seek 15.000 s: scanning back found no keyframe before the target; starting at the "
         "data (byte 9)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string trace = SeekTrace(c.file, c.target);
        EXPECT_NE(trace.find("vtflv: " + c.line), std::string::npos) << trace;
    }
}

} // namespace
