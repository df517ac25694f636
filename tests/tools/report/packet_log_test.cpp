// The durations flvsplit packets prints: audio to the pin's next sample in arrival order
// across pins, the codec's frame length for the last, video the type's frame duration, and
// a bounded wait for a pin that falls silent.
#include "tools/report/frame_duration.h"
#include "tools/report/packet_log.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class RecordingPrinter final : public PacketPrinter {
public:
    void Begin() override {}
    void Row(const PacketRow& row) override { rows.push_back(row); }
    void End() override {}
    std::vector<PacketRow> rows;
};

MediaTypeDescription Audio(const char* codec, std::uint32_t rate) {
    MediaTypeDescription d;
    d.majorType = "audio";
    d.codec = codec;
    d.sampleRate = rate;
    d.channels = 2;
    d.bitsPerSample = 16;
    return d;
}

MediaTypeDescription Video(std::int64_t frameDuration) {
    MediaTypeDescription d;
    d.majorType = "video";
    d.codec = "H.264";
    d.frameDuration = frameDuration;
    return d;
}

SinkEvent Sample(REFERENCE_TIME start) {
    SinkEvent event;
    event.hasStart = event.hasStop = true;
    event.start = start;
    event.stop = start + 1;
    return event;
}

SinkEvent EndOfStream() {
    SinkEvent event;
    event.kind = SinkEventKind::kEndOfStream;
    return event;
}

struct Log {
    RecordingPrinter printer;
    PlaybackProgress progress;
    PacketLog log{printer, false, progress};
};

TEST(PacketLogTest, DurationsInArrivalOrder) {
    Log l;
    const SinkCallback audio = l.log.CallbackFor("Audio", Audio("AAC", 44100));
    // B-frames: decoding order, where the next start says nothing.
    const SinkCallback video = l.log.CallbackFor("Video", Video(400000));
    audio(Sample(0));
    video(Sample(800000));
    audio(Sample(230000));
    video(Sample(2400000));
    video(Sample(1600000));
    // The second audio frame waits for its successor, and the pictures after it with it.
    EXPECT_EQ(l.printer.rows.size(), 2u);
    audio(Sample(470000));
    audio(EndOfStream());
    video(EndOfStream());
    l.log.Finish();
    const std::vector<std::pair<std::string, REFERENCE_TIME>> expected = {
        {"Audio", 230000}, {"Video", 400000}, {"Audio", 240000},
        {"Video", 400000}, {"Video", 400000}, {"Audio", 232199}}; // 1024 / 44100 s
    ASSERT_EQ(l.printer.rows.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "row " << i);
        EXPECT_EQ(l.printer.rows[i].pin, expected[i].first);
        EXPECT_EQ(l.printer.rows[i].duration, expected[i].second);
        EXPECT_EQ(l.printer.rows[i].stop, *l.printer.rows[i].start + 1); // as delivered
    }
}

TEST(PacketLogTest, TimesThatGoBackAndUntimedSamples) {
    Log l;
    const SinkCallback audio = l.log.CallbackFor("Audio", Audio("Nellymoser", 22050));
    audio(Sample(1000000));
    audio(Sample(500000)); // back: no measure, and Nellymoser has no nominal length here
    SinkEvent untimed;
    audio(untimed);
    audio(Sample(700000));
    l.log.Finish();
    ASSERT_EQ(l.printer.rows.size(), 4u);
    EXPECT_FALSE(l.printer.rows[0].duration);
    EXPECT_EQ(l.printer.rows[1].duration, 200000);
    EXPECT_FALSE(l.printer.rows[2].start);
    EXPECT_FALSE(l.printer.rows[2].duration);
    EXPECT_FALSE(l.printer.rows[3].duration);
}

TEST(PacketLogTest, ASilentPinHoldsBackABoundedNumberOfRows) {
    Log l;
    const SinkCallback audio = l.log.CallbackFor("Audio", Audio("MP3", 44100));
    const SinkCallback video = l.log.CallbackFor("Video", MediaTypeDescription{});
    video(Sample(0)); // no frame duration: waits for a next picture that never comes
    for (std::size_t i = 0; i < PacketLog::kMaxPendingRows; ++i) {
        audio(Sample(static_cast<REFERENCE_TIME>(i) * 261224));
    }
    // The picture and every audio frame but the last, which waits for its successor.
    ASSERT_EQ(l.printer.rows.size(), PacketLog::kMaxPendingRows);
    EXPECT_EQ(l.printer.rows[0].pin, "Video");
    EXPECT_FALSE(l.printer.rows[0].duration);
    EXPECT_EQ(l.printer.rows[1].duration, 261224);
    video(Sample(100)); // its predecessor was printed already: nothing changes
    l.log.Finish();
    EXPECT_EQ(l.printer.rows.size(), PacketLog::kMaxPendingRows + 2);
}

TEST(FrameDurationTest, NominalDurations) {
    struct Case {
        MediaTypeDescription type;
        std::size_t payload;
        std::optional<std::int64_t> duration;
    };
    MediaTypeDescription layer2 = Audio("MPEG audio", 48000);
    layer2.mpegLayer = 2;
    MediaTypeDescription layer1 = Audio("MPEG audio", 32000);
    layer1.mpegLayer = 1;
    const Case cases[] = {
        {Audio("AAC", 48000), 0, 213333},
        {Audio("MP3", 44100), 0, 261224},
        {Audio("MP3", 22050), 0, 261224}, // MPEG-2: 576 samples
        {Audio("MP3", 8000), 0, 720000},
        {layer2, 0, 240000},
        {layer1, 0, 120000},
        {Audio("PCM", 44100), 4410 * 4, 1000000},
        {Audio("Flash ADPCM", 22050), 100, std::nullopt},
        {Audio("AAC", 0), 0, std::nullopt},
        {Video(333667), 0, 333667},
        {MediaTypeDescription{}, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << &c - &cases[0]);
        EXPECT_EQ(NominalDuration(c.type, c.payload), c.duration);
    }
}

} // namespace
