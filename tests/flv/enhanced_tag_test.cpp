// The enhanced tag header walk: hand-written bodies from the published layouts, the
// writer's bodies for every FourCC and packet type, and hostile sizes, chains and codecs.
#include "flv/enhanced_flv_format.h"
#include "flv/enhanced_tag.h"
#include "flv/enhanced_track_codecs.h"
#include "tests/support/byte_writer.h"
#include "tests/support/enhanced_flv_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using flvtest::Bytes;
using flvtest::Concat;
using flvtest::EnhancedMessage;
using flvtest::EnhancedPacket;

// The items' payloads are copied, so that a walk of a temporary body can be looked at.
struct Walked {
    EnhancedTagHeader header;
    // Each payload here is a view into the walked body, so after a walk of a temporary it dangles.
    // Compare bytes through payloads, which runs parallel to items, and touch an item's payload
    // only while the body is a named object.
    std::vector<EnhancedTrackItem> items;
    std::vector<Bytes> payloads;
    EnhancedTagError error = EnhancedTagError::kNone;
};

// Drains the walk, then reads its error, because the reason for a stop is known only once Next has
// returned false. The header is copied before the first Next, so commands, ModEx counts and
// multitrack types must already be parsed when the walk is constructed.
Walked Walk(const Bytes& body, FlvTagType kind) {
    EnhancedTagWalk walk(body, kind);
    Walked result;
    result.header = walk.Header();
    EnhancedTrackItem item;
    while (walk.Next(item)) {
        result.items.push_back(item);
        result.payloads.emplace_back(item.payload.begin(), item.payload.end());
    }
    result.error = walk.Error();
    return result;
}

// Going through string_view leaves out the literal's terminating zero, so a FourCC adds exactly
// four bytes.
Bytes Text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

TEST(EnhancedTagTest, LegacyBodiesAreNotEnhanced) {
    // Video is enhanced when the top bit of the first byte is set: 0x17 and 0x1C have it clear,
    // 0x90 has it set.
    EXPECT_FALSE(IsEnhancedBody(Bytes{0x17, 0x01}, kFlvTagVideo)); // AVC key frame
    EXPECT_FALSE(IsEnhancedBody(Bytes{0x1C, 0x00}, kFlvTagVideo)); // CodecID 12 stays legacy
    // Audio goes by the upper four bits instead: 10 here and 2 in 0x2F are legacy sound formats,
    // while 9, as in 0x91, marks an enhanced body. The tag kind therefore has to be passed along
    // with the bytes.
    EXPECT_FALSE(IsEnhancedBody(Bytes{0xAF, 0x01}, kFlvTagAudio)); // AAC
    // An empty body has no first byte to judge and must answer false without a read.
    EXPECT_FALSE(IsEnhancedBody(Bytes{}, kFlvTagVideo));
    EXPECT_TRUE(IsEnhancedBody(Bytes{0x90}, kFlvTagVideo));
    EXPECT_TRUE(IsEnhancedBody(Bytes{0x91}, kFlvTagAudio));
    EXPECT_EQ(Walk(Bytes{0x17, 0x01}, kFlvTagVideo).error, EnhancedTagError::kNotEnhanced);
    EXPECT_EQ(Walk(Bytes{0x2F}, kFlvTagAudio).error, EnhancedTagError::kNotEnhanced);
}

// Bytes written by hand from the layouts, so that the writer cannot share a mistake.
TEST(EnhancedTagTest, HandWrittenBodies) {
    {
        SCOPED_TRACE("hvc1 key CodedFrames with composition offset -2");
        // 0x91 splits into the enhanced bit, frame type 1 (key) and packet type 1 (CodedFrames).
        // The three bytes after the FourCC are a signed big-endian offset, so 0xFFFFFE has to be
        // sign-extended to -2 and not read as 16777214.
        const Walked w =
            Walk(Concat({{0x91}, Text("hvc1"), {0xFF, 0xFF, 0xFE, 0, 0, 0, 2, 0xAA, 0xBB}}),
                 kFlvTagVideo);
        ASSERT_EQ(w.items.size(), 1u);
        EXPECT_EQ(w.error, EnhancedTagError::kNone);
        EXPECT_EQ(w.items[0].fourcc, kFourccHvc1);
        EXPECT_EQ(w.items[0].frameType, kFlvFrameKey);
        EXPECT_EQ(w.items[0].packetType, kVideoCodedFrames);
        EXPECT_EQ(w.items[0].compositionTimeMs, -2);
        // One header byte, four of FourCC and three of composition offset come before the payload:
        // 1 + 4 + 3 = 8.
        EXPECT_EQ(w.items[0].offset, 8u);
        EXPECT_EQ(w.payloads[0], (Bytes{0, 0, 0, 2, 0xAA, 0xBB}));
    }
    {
        SCOPED_TRACE("inter av01 after a TimestampOffsetNano of 999999 ns");
        // 0xA7 is frame type 2 with packet type 7, ModEx. The size byte holds the size less one,
        // so 0x02 means three data bytes, 0x0F423F = 999999. In the closing 0x01 the upper half is
        // the ModEx type, 0, and the lower half the packet type that follows, CodedFrames.
        const Walked w =
            Walk(Concat({{0xA7, 0x02, 0x0F, 0x42, 0x3F, 0x01}, Text("av01"), {0x12, 0x00}}),
                 kFlvTagVideo);
        ASSERT_EQ(w.items.size(), 1u);
        EXPECT_EQ(w.header.modExCount, 1u);
        EXPECT_EQ(w.items[0].frameType, kFlvFrameInter);
        EXPECT_EQ(w.items[0].nanoOffset, 999999u);
        // av01 has no composition field, so the bytes right after the FourCC already belong to the
        // payload.
        EXPECT_EQ(w.items[0].compositionTimeMs, 0);
        EXPECT_EQ(w.payloads[0], (Bytes{0x12, 0x00}));
    }
    {
        SCOPED_TRACE("an unknown ModEx of 256 bytes behind the 16-bit size");
        // A size byte of 0xFF says that a 16-bit size follows, again less one: 0x00FF + 1 = 256.
        // The 256 filler bytes must be skipped whole, or the type byte and the FourCC would be
        // read from the middle of them.
        Bytes body = {0x97, 0xFF, 0x00, 0xFF};
        body.resize(body.size() + 256, 0x55);
        body.push_back(0x31); // type 3, next CodedFrames
        body = Concat({body, Text("vp09"), {0x82}});
        const Walked w = Walk(body, kFlvTagVideo);
        ASSERT_EQ(w.items.size(), 1u);
        EXPECT_EQ(w.items[0].nanoOffset, 0u);
        EXPECT_EQ(w.items[0].fourcc, kFourccVp09);
        EXPECT_EQ(w.payloads[0], Bytes{0x82});
    }
    {
        SCOPED_TRACE("Opus in ManyTracks: two tracks");
        // Packet type 5 is the audio multitrack. In 0x11 the upper half is the form, ManyTracks,
        // and the lower half the packet type shared by the tracks. The FourCC stands once, then
        // each track brings a one-byte id and a 24-bit size: track 0 with two bytes, track 1 with
        // one.
        const Walked w = Walk(
            Concat({{0x95, 0x11}, Text("Opus"), {0x00, 0, 0, 2, 0xAA, 0xBB, 0x01, 0, 0, 1, 0xCC}}),
            kFlvTagAudio);
        EXPECT_EQ(w.error, EnhancedTagError::kNone);
        EXPECT_EQ(w.header.multitrackType, kManyTracks);
        ASSERT_EQ(w.items.size(), 2u);
        EXPECT_EQ(w.items[0].trackId, 0);
        EXPECT_EQ(w.payloads[0], (Bytes{0xAA, 0xBB}));
        EXPECT_EQ(w.items[1].trackId, 1);
        EXPECT_EQ(w.items[1].fourcc, kFourccOpus);
        EXPECT_EQ(w.items[1].packetType, kAudioCodedFrames);
        EXPECT_EQ(w.payloads[1], Bytes{0xCC});
    }
    {
        SCOPED_TRACE("SequenceStart in ManyTracksManyCodecs: av01 and an empty vp09");
        // Video uses packet type 6 for multitrack, and 0x20 means form 2 with packet type 0. Here
        // each track has its own FourCC in front of its id and size. A size of zero still yields
        // an item, with an empty payload.
        const Walked w = Walk(
            Concat(
                {{0x96, 0x20}, Text("av01"), {0x00, 0, 0, 1, 0xAA}, Text("vp09"), {0x02, 0, 0, 0}}),
            kFlvTagVideo);
        ASSERT_EQ(w.items.size(), 2u);
        EXPECT_EQ(w.items[0].fourcc, kFourccAv01);
        EXPECT_EQ(w.items[1].fourcc, kFourccVp09);
        EXPECT_EQ(w.items[1].trackId, 2);
        EXPECT_EQ(w.items[1].packetType, kVideoSequenceStart);
        EXPECT_TRUE(w.payloads[1].empty());
    }
    {
        SCOPED_TRACE("mp4a in OneTrack on track 3");
        // OneTrack has no size field: after the track id 3 the rest of the tag is the payload.
        const Walked w =
            Walk(Concat({{0x95, 0x01}, Text("mp4a"), {0x03, 0x21, 0x10}}), kFlvTagAudio);
        ASSERT_EQ(w.items.size(), 1u);
        EXPECT_EQ(w.items[0].trackId, 3);
        EXPECT_EQ(w.payloads[0], (Bytes{0x21, 0x10}));
    }
    {
        SCOPED_TRACE("a command frame: end of seek, no items");
        // Frame type 5 with a packet type other than Metadata is a command: one byte follows in
        // place of a FourCC and payload, and the walk ends without an error.
        const Walked w = Walk(Bytes{0xD1, 0x01}, kFlvTagVideo);
        EXPECT_EQ(w.header.command, kVideoCommandEndSeek);
        EXPECT_TRUE(w.items.empty());
        EXPECT_EQ(w.error, EnhancedTagError::kNone);
    }
    {
        SCOPED_TRACE("Metadata under frame type 0 and 5 alike");
        // 0x84 and 0xD4 differ only in the frame type. For Metadata the frame type is not judged,
        // so type 5 does not turn the tag into a command, and type 0 is not refused as it is for
        // coded frames.
        for (const std::uint8_t first : {std::uint8_t{0x84}, std::uint8_t{0xD4}}) {
            const Walked w = Walk(Concat({{first}, Text("avc1"), {0x02, 0x00}}), kFlvTagVideo);
            ASSERT_EQ(w.items.size(), 1u);
            EXPECT_FALSE(w.header.command.has_value());
            EXPECT_EQ(w.items[0].packetType, kVideoMetadata);
        }
    }
}

// Every FourCC and packet type the writer knows comes back from the walk as written.
TEST(EnhancedTagTest, WriterBodiesWalkBack) {
    struct Case {
        FlvTagType kind;
        std::uint32_t fourcc;
        std::uint8_t packetType;
        std::int32_t composition; // expected back
    };
    // Only CodedFrames of avc1, hvc1 and vvc1 carry a composition offset, so other rows expect 0.
    // 8388607 is 0x7FFFFF, the largest value of the signed 24-bit field, and -40 covers the
    // negative side.
    const Case cases[] = {
        {kFlvTagVideo, kFourccAvc1, kVideoSequenceStart, 0},
        {kFlvTagVideo, kFourccAvc1, kVideoCodedFrames, -40},
        {kFlvTagVideo, kFourccAvc1, kVideoCodedFramesX, 0},
        {kFlvTagVideo, kFourccHvc1, kVideoCodedFrames, 80},
        {kFlvTagVideo, kFourccHvc1, kVideoSequenceEnd, 0},
        {kFlvTagVideo, kFourccVvc1, kVideoCodedFrames, 8388607},
        {kFlvTagVideo, kFourccVvc1, kVideoCodedFramesX, 0},
        {kFlvTagVideo, kFourccAv01, kVideoSequenceStart, 0},
        {kFlvTagVideo, kFourccAv01, kVideoCodedFrames, 0},
        {kFlvTagVideo, kFourccAv01, kVideoMpeg2TsSequenceStart, 0},
        {kFlvTagVideo, kFourccVp09, kVideoCodedFrames, 0},
        {kFlvTagVideo, kFourccVp08, kVideoSequenceStart, 0},
        {kFlvTagVideo, kFourccVp08, kVideoMetadata, 0},
        {kFlvTagAudio, kFourccMp4a, kAudioSequenceStart, 0},
        {kFlvTagAudio, kFourccMp3, kAudioCodedFrames, 0},
        {kFlvTagAudio, kFourccOpus, kAudioMultichannelConfig, 0},
        {kFlvTagAudio, kFourccFlac, kAudioSequenceStart, 0},
        {kFlvTagAudio, kFourccAc3, kAudioCodedFrames, 0},
        {kFlvTagAudio, kFourccEac3, kAudioSequenceEnd, 0},
    };
    const Bytes payload = {1, 2, 3, 4, 5};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << &c - &cases[0]);
        // The second pass puts two ModEx entries in front of the same packet. The 300-byte one
        // needs the 16-bit size, and as its type is unknown it must count in modExCount without
        // disturbing the 500 ns offset.
        for (const bool nano : {false, true}) {
            EnhancedMessage m;
            m.frameType = kFlvFrameInter;
            m.packetType = c.packetType;
            if (nano) {
                m.modEx = {flvtest::TimestampOffsetNano(500), {9, Bytes(300, 7)}};
            }
            m.packets = {{c.fourcc, 0, payload, c.composition}};
            const Bytes body = c.kind == kFlvTagVideo ? flvtest::EnhancedVideoBody(m)
                                                      : flvtest::EnhancedAudioBody(m);
            const Walked w = Walk(body, c.kind);
            ASSERT_EQ(w.items.size(), 1u);
            EXPECT_EQ(w.error, EnhancedTagError::kNone);
            EXPECT_EQ(w.items[0].fourcc, c.fourcc);
            EXPECT_EQ(w.items[0].packetType, c.packetType);
            EXPECT_EQ(w.items[0].compositionTimeMs, c.composition);
            EXPECT_EQ(w.items[0].nanoOffset, nano ? 500u : 0u);
            EXPECT_EQ(w.header.modExCount, nano ? 2u : 0u);
            // Audio bodies have no frame type, so the Inter set in the message is expected back as
            // 0.
            EXPECT_EQ(w.items[0].frameType, c.kind == kFlvTagVideo ? kFlvFrameInter : 0);
            EXPECT_EQ(w.payloads[0], payload);
        }
    }
}

TEST(EnhancedTagTest, WriterMultitrackFormsWalkBack) {
    for (const FlvTagType kind : {kFlvTagVideo, kFlvTagAudio}) {
        SCOPED_TRACE(kind == kFlvTagVideo ? "video" : "audio");
        // For video the first codec has a composition offset and the second has none, so the mixed
        // form shows whether the walk decides on the offset per track.
        const std::uint32_t first = kind == kFlvTagVideo ? kFourccHvc1 : kFourccOpus;
        const std::uint32_t second = kind == kFlvTagVideo ? kFourccAv01 : kFourccFlac;
        const std::uint8_t coded = kind == kFlvTagVideo ? std::uint8_t{kVideoCodedFrames}
                                                        : std::uint8_t{kAudioCodedFrames};
        for (const std::uint8_t type : {kOneTrack, kManyTracks, kManyTracksManyCodecs}) {
            SCOPED_TRACE(::testing::Message() << "multitrack type " << int{type});
            EnhancedMessage m;
            m.packetType = coded;
            m.multitrackType = type;
            // The chain stands before the multitrack part and applies to the whole tag, so the 123
            // ns are expected on each item.
            m.modEx = {flvtest::TimestampOffsetNano(123)};
            m.packets = {{first, 1, {0xA1, 0xA2}, 40}};
            // OneTrack holds a single packet. The other forms get an empty middle track, so the
            // next entry starts right behind its header, and the ids 1, 2 and 7, which cannot be
            // mistaken for positions. ManyTracks writes one shared FourCC, hence the first codec
            // for its second track.
            if (type != kOneTrack) {
                m.packets.push_back({type == kManyTracks ? first : second, 2, {}, 0});
                m.packets.push_back({first, 7, {0xC1}, -40});
            }
            const Bytes body = kind == kFlvTagVideo ? flvtest::EnhancedVideoBody(m)
                                                    : flvtest::EnhancedAudioBody(m);
            const Walked w = Walk(body, kind);
            EXPECT_EQ(w.error, EnhancedTagError::kNone);
            EXPECT_EQ(w.header.multitrackType, type);
            ASSERT_EQ(w.items.size(), m.packets.size());
            for (std::size_t i = 0; i < m.packets.size(); ++i) {
                SCOPED_TRACE(::testing::Message() << "track item " << i);
                // Opus is handed 40 and -40 as well, but its body has no place for them, so 0 must
                // come back.
                const bool composition = kind == kFlvTagVideo && m.packets[i].fourcc == kFourccHvc1;
                EXPECT_EQ(w.items[i].trackId, m.packets[i].trackId);
                EXPECT_EQ(w.items[i].fourcc, m.packets[i].fourcc);
                EXPECT_EQ(w.items[i].nanoOffset, 123u);
                EXPECT_EQ(w.items[i].compositionTimeMs,
                          composition ? m.packets[i].compositionMs : 0);
                EXPECT_EQ(w.payloads[i], m.packets[i].payload);
            }
        }
    }
}

TEST(EnhancedTagTest, ModExChainsAndOffsets) {
    struct Case {
        const char* name;
        std::vector<flvtest::ModEx> chain;
        std::uint32_t nano;
        bool rejected;
    };
    // An offset must lie below 1,000,000 ns, so 999999 passes elsewhere and 1000000 is refused
    // here. In the longer entry 0, 1, 0 gives 0x000100 = 256 and 0xEE is left unread. The largest
    // size is 0xFFFF + 1 = 65536.
    const Case cases[] = {
        {"last offset wins",
         {flvtest::TimestampOffsetNano(1), flvtest::TimestampOffsetNano(2)},
         2,
         false},
        {"an unknown type keeps the offset",
         {flvtest::TimestampOffsetNano(7), {15, {1}}},
         7,
         false},
        {"an offset of a second is refused", {flvtest::TimestampOffsetNano(1000000)}, 0, true},
        {"an offset of two bytes is refused", {{kModExTimestampOffsetNano, {1, 2}}}, 0, true},
        {"a longer offset entry reads its first three bytes",
         {{kModExTimestampOffsetNano, {0, 1, 0, 0xEE}}},
         256,
         false},
        {"the largest escaped size", {{4, Bytes(65536, 0)}}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnhancedMessage m;
        m.packetType = kVideoCodedFrames;
        m.modEx = c.chain;
        m.packets = {{kFourccVp08, 0, {0x10}, 0}};
        const Walked w = Walk(flvtest::EnhancedVideoBody(m), kFlvTagVideo);
        ASSERT_EQ(w.items.size(), 1u);
        // A refused offset entry still counts and is still stepped over: the walk only sets
        // nanoOffsetRejected, leaves the offset at 0 and delivers the frame.
        EXPECT_EQ(w.header.modExCount, c.chain.size());
        EXPECT_EQ(w.items[0].nanoOffset, c.nano);
        EXPECT_EQ(w.header.nanoOffsetRejected, c.rejected);
        EXPECT_EQ(w.payloads[0], Bytes{0x10});
    }
}

TEST(EnhancedTagTest, CommandFramesCarryNoSample) {
    const Walked plain =
        Walk(flvtest::EnhancedVideoCommandBody(kVideoCommandStartSeek), kFlvTagVideo);
    EXPECT_EQ(plain.header.command, kVideoCommandStartSeek);
    EXPECT_TRUE(plain.items.empty());
    // Behind a ModEx chain the command byte comes after the last entry, and the offset is found in
    // the header, since a command has no item to carry it.
    const Walked chained = Walk(
        flvtest::EnhancedVideoCommandBody(kVideoCommandEndSeek, {flvtest::TimestampOffsetNano(9)}),
        kFlvTagVideo);
    EXPECT_EQ(chained.header.command, kVideoCommandEndSeek);
    EXPECT_EQ(chained.header.nanoOffset, 9u);
    EXPECT_TRUE(chained.items.empty());
    // The command byte itself is missing here, which is an error and not a command without a
    // value.
    EXPECT_EQ(Walk(Bytes{0xD1}, kFlvTagVideo).error, EnhancedTagError::kTruncatedHeader);
}

// Hostile bodies: each stops with its reason, and whatever came before it stays usable.
TEST(EnhancedTagTest, HostileBodiesStopWithAReason) {
    Bytes modExPast = {0x97, 0xFF, 0xFF, 0xFF}; // 65,536 data bytes claimed
    // One byte fewer than claimed, so a bounds check that is off by one would show.
    modExPast.resize(modExPast.size() + 65535, 0);
    struct Case {
        const char* name;
        FlvTagType kind;
        Bytes body;
        EnhancedTagError error;
        // Items delivered before the stop. Only the track that runs past the tag has one: its
        // first entry is complete, while the second claims nine bytes with one left.
        std::size_t items;
    };
    // The same number can mean different things per kind: packet type 6 is multitrack for video
    // but reserved for audio. Inside a multitrack, a second multitrack or a ModEx is refused with
    // the same reason, so the header cannot nest. A ModEx whose type byte is absent counts as
    // running past the tag, not as a cut header.
    const Case cases[] = {
        {"ModEx of 65,536 bytes one short", kFlvTagVideo, modExPast,
         EnhancedTagError::kModExPastTag, 0},
        {"ModEx size escape cut",
         kFlvTagAudio,
         {0x97, 0xFF, 0x01},
         EnhancedTagError::kTruncatedHeader,
         0},
        {"ModEx without its type byte",
         kFlvTagVideo,
         {0x97, 0x00, 0x00},
         EnhancedTagError::kModExPastTag,
         0},
        {"FourCC cut", kFlvTagVideo, Concat({{0x91}, Text("av0")}),
         EnhancedTagError::kTruncatedHeader, 0},
        {"track past the tag", kFlvTagAudio,
         Concat({{0x95, 0x11}, Text("Opus"), {0, 0, 0, 1, 0xAA, 1, 0, 0, 9, 0xBB}}),
         EnhancedTagError::kTrackPastTag, 1},
        {"track header cut", kFlvTagVideo, Concat({{0x96, 0x11}, Text("av01"), {0, 0}}),
         EnhancedTagError::kTruncatedHeader, 0},
        {"OneTrack without track id", kFlvTagAudio, Concat({{0x95, 0x01}, Text("Opus")}),
         EnhancedTagError::kTruncatedHeader, 0},
        {"multitrack inside multitrack",
         kFlvTagVideo,
         {0x96, 0x16},
         EnhancedTagError::kNestedMultitrack,
         0},
        {"audio multitrack inside multitrack",
         kFlvTagAudio,
         {0x95, 0x05},
         EnhancedTagError::kNestedMultitrack,
         0},
        {"ModEx inside multitrack",
         kFlvTagVideo,
         {0x96, 0x07},
         EnhancedTagError::kNestedMultitrack,
         0},
        {"multitrack type 3",
         kFlvTagVideo,
         {0x96, 0x31},
         EnhancedTagError::kUnknownMultitrackType,
         0},
        {"video packet type 8", kFlvTagVideo, Concat({{0x98}, Text("av01")}),
         EnhancedTagError::kReservedPacketType, 0},
        {"audio packet type 3", kFlvTagAudio, Concat({{0x93}, Text("Opus")}),
         EnhancedTagError::kReservedPacketType, 0},
        {"audio packet type 6", kFlvTagAudio, Concat({{0x96}, Text("Opus")}),
         EnhancedTagError::kReservedPacketType, 0},
        {"video frame type 0 on coded frames", kFlvTagVideo, Concat({{0x81}, Text("av01"), {1}}),
         EnhancedTagError::kReservedFrameType, 0},
        {"avc1 coded frames without a composition offset", kFlvTagVideo,
         Concat({{0x91}, Text("avc1"), {0, 0}}), EnhancedTagError::kShortCodedFrames, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Walked w = Walk(c.body, c.kind);
        EXPECT_EQ(w.error, c.error) << EnhancedTagErrorText(w.error);
        EXPECT_EQ(w.items.size(), c.items);
    }
}

TEST(EnhancedTagTest, ShortEntryInsideManyTracksIsPassedOverAlone) {
    // Both entries share hvc1, whose CodedFrames begin with a three-byte composition offset. Track
    // 0 has only two bytes, but its size still tells where track 1 starts, which reads 0, 0, 1 as
    // an offset of 1 ms and keeps 0xCC.
    const Walked w = Walk(
        Concat({{0x96, 0x11}, Text("hvc1"), {0, 0, 0, 2, 0xAA, 0xBB}, {1, 0, 0, 4, 0, 0, 1, 0xCC}}),
        kFlvTagVideo);
    EXPECT_EQ(w.error, EnhancedTagError::kNone);
    ASSERT_EQ(w.items.size(), 2u);
    // The fault is reported on the item while the walk's own error stays kNone, so a reader of
    // items has to check problem for each one. A single-track body that is too short stops the
    // walk instead.
    EXPECT_EQ(w.items[0].problem, EnhancedTagError::kShortCodedFrames);
    EXPECT_TRUE(w.payloads[0].empty());
    EXPECT_EQ(w.items[1].problem, EnhancedTagError::kNone);
    EXPECT_EQ(w.items[1].compositionTimeMs, 1);
    EXPECT_EQ(w.payloads[1], Bytes{0xCC});
}

// The largest tag: 16 MiB of empty ManyTracks entries, each one step of four bytes, and a
// 16 MiB sequence header viewed in place.
TEST(EnhancedTagTest, LargestTagsWalkInBoundedSteps) {
    // The tag's data size is a 24-bit field, so this is its maximum, 16,777,215 bytes.
    const std::size_t tagSize = 0xFFFFFF;
    Bytes many = Concat({{0x95, 0x11}, Text("Opus")});
    many.resize(tagSize, 0); // entries of track 0, size 0
    // Six bytes go to the header byte, the multitrack byte and the FourCC; an entry is one byte of
    // id and three of size.
    const std::size_t entries = (tagSize - 6) / 4;
    // The walk is driven directly because Walk would store over four million items and payload
    // copies.
    EnhancedTagWalk walk(many, kFlvTagAudio);
    EnhancedTrackItem item;
    std::size_t count = 0;
    while (walk.Next(item)) {
        ++count;
    }
    EXPECT_EQ(count, entries);
    // 16,777,209 bytes leave a remainder of 1 after 4,194,302 entries, and that last byte is too
    // short for an entry header, so the truncated case is the one expected.
    EXPECT_EQ(walk.Error(), (tagSize - 6) % 4 == 0 ? EnhancedTagError::kNone
                                                   : EnhancedTagError::kTruncatedHeader);

    Bytes header = Concat({{0x90}, Text("av01")});
    header.resize(tagSize, 0x42);
    const Walked w = Walk(header, kFlvTagVideo);
    ASSERT_EQ(w.items.size(), 1u);
    EXPECT_EQ(w.items[0].payload.size(), tagSize - 5);
    // Equal pointers prove that the payload is a view behind the five header bytes and not a copy.
    // This holds because the body is a local that outlives the walk.
    EXPECT_EQ(w.items[0].payload.data(), header.data() + 5);
}

TEST(EnhancedTagTest, TrackCodecsRefuseAChangedFourcc) {
    EnhancedTrackCodecs codecs;
    // The first FourCC accepted for a kind and track is remembered, and repeating it is fine.
    EXPECT_TRUE(codecs.Accept(kFlvTagVideo, 0, kFourccHvc1));
    EXPECT_TRUE(codecs.Accept(kFlvTagVideo, 0, kFourccHvc1));
    EXPECT_FALSE(codecs.Accept(kFlvTagVideo, 0, kFourccAv01));
    // A refusal leaves the remembered codec as it was, so the track can go on with hvc1.
    EXPECT_EQ(codecs.Codec(kFlvTagVideo, 0), kFourccHvc1);
    // Tracks and kinds are apart: the same id of the other kind, another id of this one.
    EXPECT_TRUE(codecs.Accept(kFlvTagAudio, 0, kFourccOpus));
    // 255 is the highest id that fits the one-byte track field.
    EXPECT_TRUE(codecs.Accept(kFlvTagVideo, 255, kFourccAv01));
    // A track that has had no codec accepted answers 0.
    EXPECT_EQ(codecs.Codec(kFlvTagAudio, 1), 0u);
    codecs.Clear();
    // The FourCC refused above is accepted now, as Clear has forgotten what track 0 used.
    EXPECT_TRUE(codecs.Accept(kFlvTagVideo, 0, kFourccAv01));
}

} // namespace
