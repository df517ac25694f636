// The time line model on files from the test FLV writer: flags, events, the splitter's
// repairs with their offsets, cuts, refusals, and the picture's size bound on a file of many
// tags.
#include "tests/support/enhanced_flv_builder.h"
#include "tests/support/flv_builder.h"
#include "tools/timeline/timeline_columns.h"
#include "tools/timeline/timeline_model.h"
#include "tools/timeline/timeline_svg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

using flvtest::Bytes;
using flvtest::FlvBuilder;

// Each test builds an FLV file in memory, scans it and compares the resulting tags, events,
// offsets and end-of-file fields with values worked out by hand. Scan expects success, so the
// refusal test calls ScanTimeline itself, and Kinds reduces the events to their kinds in the
// model's order. Payload bytes hardly matter here: the times, frame types and byte offsets carry
// the tests.
const Bytes kPayload{0x11, 0x22, 0x33};

std::istringstream Input(const Bytes& bytes) {
    return std::istringstream(std::string(bytes.begin(), bytes.end()));
}

// A refusal is recorded with its reason but does not stop the caller, since ASSERT cannot be used
// in a function that returns a value. Check the model's sizes before indexing it.
TimelineModel Scan(const Bytes& bytes, const TimelineSettings& settings = {}) {
    std::istringstream in = Input(bytes);
    TimelineModel model;
    std::string reason;
    EXPECT_TRUE(ScanTimeline(in, settings, model, reason)) << reason;
    return model;
}

std::vector<TimelineEventKind> Kinds(const TimelineModel& model) {
    std::vector<TimelineEventKind> kinds;
    for (const TimelineEvent& event : model.events) {
        kinds.push_back(event.kind);
    }
    return kinds;
}

void AddVideo(FlvBuilder& flv, std::uint32_t timeMs, std::uint8_t frameType = kFlvFrameInter) {
    flv.NalVideo(timeMs, frameType, kFlvCodecAvc, kFlvAvcNalu, 0, kPayload);
}

TEST(TimelineModelTest, ReadsKeyframesSequenceHeadersAndTheirChange) {
    FlvBuilder flv;
    flv.NalVideo(0, kFlvFrameKey, kFlvCodecAvc, kFlvAvcSequenceHeader, 0, kPayload);
    flv.Audio(0, kFlvSoundAac, 3, 1, 1, Bytes{kFlvAacSequenceHeader, 0x12, 0x10});
    AddVideo(flv, 0, kFlvFrameKey);
    flv.Audio(20, kFlvSoundAac, 3, 1, 1, Bytes{kFlvAacRaw, 0x01});
    AddVideo(flv, 40);
    // The second header carries the same payload as the first, so the event expected below comes
    // from a repeated header after media, not from differing bytes.
    const std::size_t change =
        flv.NalVideo(80, kFlvFrameKey, kFlvCodecAvc, kFlvAvcSequenceHeader, 0, kPayload);
    AddVideo(flv, 80, kFlvFrameKey);
    // MP3 and a short AVC tag have no packet type: never a sequence header.
    flv.Audio(40, kFlvSoundMp3, 3, 1, 1, Bytes{0x00});
    flv.Video(120, kFlvFrameKey, kFlvCodecAvc, {});

    const TimelineModel model = Scan(flv.Build());
    ASSERT_EQ(model.tags.size(), 9u);
    const auto flags = [&](std::size_t i) {
        return std::pair(model.tags[i].keyframe, model.tags[i].sequenceHeader);
    };
    EXPECT_EQ(flags(0), std::pair(true, true));
    EXPECT_EQ(flags(1), std::pair(false, true));
    EXPECT_EQ(flags(2), std::pair(true, false));
    EXPECT_EQ(flags(4), std::pair(false, false));
    EXPECT_EQ(flags(7), std::pair(false, false));
    EXPECT_EQ(flags(8), std::pair(true, false));
    // NalVideo returns where the record begins, at the previous tag size field, while a tag's
    // position is its own header just after that field.
    EXPECT_EQ(model.tags[5].position, static_cast<std::int64_t>(change + kFlvPreviousTagSizeBytes));
    ASSERT_EQ(Kinds(model), std::vector{TimelineEventKind::kSequenceHeaderChange});
    EXPECT_EQ(model.events[0].stream, TimelineStream::kVideo);
    EXPECT_EQ(model.events[0].position, model.tags[5].position);
    EXPECT_FALSE(model.cutAt);
}

TEST(TimelineModelTest, MarksJumpsAndGapsBetweenTagsOfOneStream) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> videoTimes;
        std::vector<TimelineEventKind> expected;
    };
    // The reset case steps 4960 ms forward, a gap below the 10000 ms jump limit, then 5000 ms
    // back. In the wrap case, 0xFFFFE0 to 0x10 is 48 ms forward modulo 2^24, not a step back. The
    // 1999 ms step back and the 1000 ms step forward stay within the default limits.
    const Case cases[] = {
        {"steady", {0, 40, 80, 1080}, {}},
        {"small step back", {3000, 1001}, {}},
        {"reset to zero",
         {0, 40, 5000, 0, 40},
         {TimelineEventKind::kGap, TimelineEventKind::kReset}},
        {"24-bit wrap", {0xFFFFC0, 0xFFFFE0, 0x10}, {TimelineEventKind::kWrap}},
        {"gap", {0, 1500}, {TimelineEventKind::kGap}},
        {"forward jump", {0, 40, 3600000}, {TimelineEventKind::kForwardJump}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlvBuilder flv;
        for (const std::uint32_t time : c.videoTimes) {
            AddVideo(flv, time);
            // Audio keeps its own steady pace: it never compares with video.
            flv.Audio(static_cast<std::uint32_t>(flv.Size() % 50), kFlvSoundMp3, 3, 1, 1, kPayload);
        }
        const TimelineModel model = Scan(flv.Build(), {.forwardJumpMs = 10000});
        EXPECT_EQ(Kinds(model), c.expected);
        for (const TimelineEvent& event : model.events) {
            EXPECT_EQ(event.stream, TimelineStream::kVideo);
        }
    }
}

TEST(TimelineModelTest, ThresholdsComeFromTheSettings) {
    FlvBuilder flv;
    AddVideo(flv, 0);
    AddVideo(flv, 1500);
    AddVideo(flv, 500);
    // The step from 0 to 1500 exceeds both the jump limit of 1000 and the gap limit of 100, and is
    // reported once, as the jump. The step back of 1000 exceeds 500.
    EXPECT_EQ(
        Kinds(Scan(flv.Build(), {.backwardJumpMs = 500, .forwardJumpMs = 1000, .gapMs = 100})),
        (std::vector{TimelineEventKind::kForwardJump, TimelineEventKind::kReset}));
    // Going back by exactly the limit of 1000 is no event: the limit must be exceeded. The forward
    // step of 1500 stays under the gap limit of 2000.
    EXPECT_TRUE(Scan(flv.Build(), {.backwardJumpMs = 1000, .gapMs = 2000}).events.empty());
}

// Video at 40 ms steps from `startMs`, each tag with an MP3 frame 10 ms after it.
void AddPart(FlvBuilder& flv, std::uint32_t startMs, int frames) {
    // The part's last time is that of its final audio tag, startMs + 40 * (frames - 1) + 10, which
    // the expected offsets below build on.
    for (int i = 0; i < frames; ++i) {
        const std::uint32_t t = startMs + 40 * static_cast<std::uint32_t>(i);
        AddVideo(flv, t, i == 0 ? kFlvFrameKey : kFlvFrameInter);
        flv.Audio(t + 10, kFlvSoundMp3, 3, 1, 1, kPayload);
    }
}

TEST(TimelineModelTest, RepairsAreTheSplittersWithTheOffsetPlaybackAdds) {
    struct Case {
        const char* name;
        Bytes file;
        TimelineSettings settings;
        std::vector<TimelineEventKind> kinds;
        std::int64_t offsetMs; // of the last tag
    };
    FlvBuilder reset;
    AddPart(reset, 60'000, 10);
    AddPart(reset, 0, 10);
    FlvBuilder wrap;
    // Video runs from 200 to 40 ms before 2^24, then continues at 0. The true step is 40 ms, so
    // the repair adds 2^24 itself rather than continuing 1 ms after the last time.
    AddPart(wrap, (1u << 24) - 200, 5);
    AddPart(wrap, 0, 5);
    // Without a repair limit, video and audio each report the jump and keep their times. With
    // forwardRepairMs at 5000 one repair covers both streams, and its offset is negative: 171 -
    // 3600000 = -3599829.
    FlvBuilder jump;
    AddPart(jump, 0, 5);
    AddPart(jump, 3'600'000, 5);
    FlvBuilder first;
    AddPart(first, 0, 5);
    FlvBuilder second;
    second.NalVideo(0, kFlvFrameKey, kFlvCodecAvc, kFlvAvcSequenceHeader, 0, kPayload);
    AddPart(second, 0, 5);
    Bytes cat = first.Build();
    const Bytes tail = second.Build();
    cat.insert(cat.end(), tail.begin(), tail.end());
    const Case cases[] = {
        // Continues 1 ms after audio's last time: 60'000 + 9 * 40 + 10.
        {"reset", reset.Build(), {}, {TimelineEventKind::kReset}, 60'371},
        {"24-bit wrap", wrap.Build(), {}, {TimelineEventKind::kWrap}, 1 << 24},
        {"forward jump kept",
         jump.Build(),
         {},
         {TimelineEventKind::kForwardJump, TimelineEventKind::kForwardJump},
         0},
        {"forward jump repaired",
         jump.Build(),
         {.forwardRepairMs = 5000},
         {TimelineEventKind::kRepairedForwardJump},
         4 * 40 + 10 + 1 - 3'600'000},
        // The second file's sequence header is not a repair: its first media tag is.
        {"cat", cat, {}, {TimelineEventKind::kNextFile}, 4 * 40 + 10 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimelineModel model = Scan(c.file, c.settings);
        EXPECT_EQ(Kinds(model), c.kinds);
        ASSERT_FALSE(model.tags.empty());
        EXPECT_EQ(model.tags.back().offsetMs, c.offsetMs);
        EXPECT_EQ(model.events.back().offsetMs, IsTimelineRepair(c.kinds.back()) ? c.offsetMs : 0);
        EXPECT_EQ(model.trailingBytes, 0);
    }
    // The other file's header is passed over: its tags are the file's.
    EXPECT_EQ(Scan(cat).tags.size(), 21u);
}

// Enhanced messages are read as the splitter reads them: key frames inside a ModEx chain or
// a multitrack message, SequenceStarts, and the reset found at enhanced media.
TEST(TimelineModelTest, ReadsEnhancedMessagesAsTheSplitterDoes) {
    FlvBuilder flv;
    flv.Tag(kFlvTagVideo, 60'000,
            flvtest::EnhancedVideoBody(kFlvFrameKey, kVideoSequenceStart, kFourccAvc1, kPayload));
    flv.Tag(kFlvTagAudio, 60'000,
            flvtest::EnhancedAudioBody(kAudioSequenceStart, kFourccMp4a, {0x12, 0x10}));
    constexpr int kFrames = 10;
    for (const std::uint32_t startMs : {60'000u, 0u}) {
        for (int i = 0; i < kFrames; ++i) {
            const std::uint32_t t = startMs + 40 * static_cast<std::uint32_t>(i);
            flvtest::EnhancedMessage m;
            m.frameType = i % 5 == 0 ? kFlvFrameKey : kFlvFrameInter;
            m.packetType = kVideoCodedFrames;
            // Frames cycle through a plain message, one with a ModEx timestamp offset and one in a
            // multitrack wrapper; frame 5 is a key frame in a multitrack message. The offset of
            // 1000 ns is below a millisecond, so the expected times ignore it.
            if (i % 3 == 1) {
                m.modEx = {flvtest::TimestampOffsetNano(1000)};
            } else if (i % 3 == 2) {
                m.multitrackType = kOneTrack;
            }
            m.packets = {{kFourccAvc1, 0, kPayload, 0}};
            flv.Tag(kFlvTagVideo, t, flvtest::EnhancedVideoBody(m));
            flv.Tag(kFlvTagAudio, t + 10,
                    flvtest::EnhancedAudioBody(kAudioCodedFrames, kFourccMp4a, kPayload));
        }
    }

    const TimelineModel model = Scan(flv.Build());
    ASSERT_EQ(model.tags.size(), 2u + 4 * kFrames);
    EXPECT_TRUE(model.tags[0].sequenceHeader);
    EXPECT_TRUE(model.tags[1].sequenceHeader);
    for (std::size_t i = 2; i < model.tags.size(); ++i) {
        SCOPED_TRACE(i);
        const TimelineTag& tag = model.tags[i];
        EXPECT_FALSE(tag.sequenceHeader);
        const bool video = tag.stream == TimelineStream::kVideo;
        // Video and audio alternate from index 2, so (i - 2) / 2 is the frame number, running on
        // through both parts. Tag 12 gives frame 5, a key frame; tag 22 gives 10, the first frame
        // of the second part. The formula holds across the parts because 10 is a multiple of 5.
        EXPECT_EQ(tag.keyframe, video && (i - 2) / 2 % 5 == 0);
    }
    // 1 ms after the audio's last time of the first part, 60'000 + 9 * 40 + 10.
    EXPECT_EQ(Kinds(model), std::vector<TimelineEventKind>{TimelineEventKind::kReset});
    EXPECT_EQ(model.events.front().position, model.tags[2 + 2 * kFrames].position);
    EXPECT_EQ(model.tags.back().offsetMs, 60'371);
}

TEST(TimelineModelTest, KeepsTheWholeTagsOfACutFile) {
    FlvBuilder flv;
    AddVideo(flv, 0, kFlvFrameKey);
    AddVideo(flv, 40);
    const std::size_t last =
        flv.NalVideo(80, kFlvFrameInter, kFlvCodecAvc, kFlvAvcNalu, 0, Bytes(100, 0xAB));
    const Bytes whole = flv.Build();
    struct Case {
        const char* name;
        std::size_t size;
    };
    // Each size leaves the third record's type byte in the file, so the scan can tell that a tag
    // was begun. cutAt is where the file ends, while the event points to where the unfinished
    // record begins.
    const Case cases[] = {
        {"inside the data", last + kFlvRecordHeaderSize + 50},
        {"inside the tag header", last + kFlvPreviousTagSizeBytes + 3},
        {"after the type byte", last + kFlvRecordThroughTypeSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimelineModel model = Scan(Bytes(whole.begin(), whole.begin() + c.size));
        EXPECT_EQ(model.tags.size(), 2u);
        EXPECT_EQ(model.cutAt, static_cast<std::int64_t>(c.size));
        ASSERT_EQ(Kinds(model), std::vector{TimelineEventKind::kCut});
        EXPECT_EQ(model.events[0].position, static_cast<std::int64_t>(last));
    }
    // Bytes at the end that begin no record are not a cut.
    Bytes trailing = whole;
    // Four bytes stand where a previous tag size would, then 0x55 where a tag type would. As 0x55
    // is no tag type, the seven bytes count as trailing and the three whole tags stay.
    trailing.insert(trailing.end(), {0, 0, 0, 0, 0x55, 1, 2});
    const TimelineModel model = Scan(trailing);
    EXPECT_EQ(model.tags.size(), 3u);
    EXPECT_FALSE(model.cutAt);
    EXPECT_EQ(model.trailingBytes, 7);
}

TEST(TimelineModelTest, RefusesWhatIsNotFlv) {
    const Bytes header = FlvBuilder().Build();
    const struct {
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {{}, "empty"},
        {{'F', 'L', 'X', 1, 5, 0, 0, 0, 9}, "not an FLV file"},
        {Bytes(header.begin(), header.begin() + 6), "ends inside the FLV header"},
        {{'F', 'L', 'V', 1, 5, 0, 0, 0xFF, 0xFF}, "data offset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        std::istringstream in = Input(c.bytes);
        TimelineModel model;
        std::string reason;
        EXPECT_FALSE(ScanTimeline(in, {}, model, reason));
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

TEST(TimelineModelTest, APictureOfManyTagsHoldsOneSpanPerColumn) {
    constexpr std::uint32_t kTags = 200000;
    FlvBuilder flv;
    for (std::uint32_t i = 0; i < kTags; ++i) {
        // The largest time is 199999 * 40 = 7999960 ms, below 2^24, so the steps back to 0 are
        // resets and no wrap is mixed in.
        AddVideo(flv, i * 40, i % 50 == 0 ? kFlvFrameKey : kFlvFrameInter);
        if (i % 1000 == 999) {
            AddVideo(flv, 0); // a reset: an event
        }
    }
    const TimelineModel model = Scan(flv.Build());
    ASSERT_EQ(model.tags.size(), kTags + kTags / 1000);
    // 200200 tags over 100 columns make about 2000 tags in a column; with a key frame at every
    // 50th frame, each column must show one.
    const TimelineColumns columns = ColumnsByPosition(model, 100);
    for (const auto& stream : columns) {
        EXPECT_EQ(stream.size(), 100u);
    }
    // The sum shows that no tag is dropped or counted twice where columns meet.
    std::uint64_t counted = 0;
    for (const TimelineColumn& column : columns[static_cast<std::size_t>(TimelineStream::kVideo)]) {
        counted += column.tags;
        EXPECT_TRUE(column.hasKeyframe);
    }
    EXPECT_EQ(counted, model.tags.size());

    const std::string svg = TimelineSvg(model, "many");
    // Elements: the frame, ticks, legend, one path per stream, at most 1000 event marks.
    EXPECT_LT(std::count(svg.begin(), svg.end(), '<'), 5000);
    // Even five characters for each of the 200200 tags would pass this limit, so the drawing must
    // merge tags rather than draw them one by one.
    EXPECT_LT(svg.size(), 1000000u);
}

} // namespace
