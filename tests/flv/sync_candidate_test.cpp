// Resynchronisation candidates: only audio and video type bytes start one, and the record
// after a candidate must be an audio, video or script tag.
#include "tests/flv/tag_reader_fixture.h"
#include "tests/support/flv_builder.h"

#include <gtest/gtest.h>

namespace {

using flvtest::Bytes;
using flvtest::FlvBuilder;

const Bytes kPayload(20, 0x11);

TEST(SyncCandidateTest, AScriptTagIsNoCandidate) {
    FlvBuilder b;
    const std::size_t script = b.Script("onMetaData", {{"duration", flvtest::amf::Number(10)}});
    const std::size_t video = b.Tag(kFlvTagVideo, 0, kPayload);
    b.Tag(kFlvTagAudio, 0, kPayload);
    for (const bool unreliable : {false, true}) {
        SCOPED_TRACE(unreliable ? "sizes unreliable" : "sizes reliable");
        TestTagReader r(b.Build());
        ASSERT_EQ(r.Open(), S_OK);
        r.SetPrevTagSizeUnreliable(unreliable);
        LONGLONG pos = static_cast<LONGLONG>(script);
        ASSERT_TRUE(r.SyncToTag(pos));
        EXPECT_EQ(pos, static_cast<LONGLONG>(video));
    }
}

TEST(SyncCandidateTest, TheNextRecordMustBeAnAudioVideoOrScriptTag) {
    struct Case {
        std::uint8_t nextType;
        bool unreliable; // the next record's size field is then wrong, its time 40 ms later
        bool accepted;
    };
    const Case cases[] = {
        {kFlvTagAudio, false, true},
        {kFlvTagVideo, false, true},
        {kFlvTagScript, false, true},
        {0, false, false},
        {7, false, false},
        {19, false, false},
        {kFlvTagScript, true, true},
        {7, true, false},
        {0x18, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "next type " << int{c.nextType} << (c.unreliable ? ", by time" : ""));
        FlvBuilder b;
        const std::size_t candidate = b.Tag(kFlvTagVideo, 1000, kPayload);
        if (c.unreliable) {
            b.OverrideNextPreviousTagSize(12345);
        }
        b.Tag(c.nextType, 1040, kPayload);
        const std::size_t after = b.Tag(kFlvTagAudio, 1080, kPayload);
        b.Tag(kFlvTagAudio, 1120, kPayload);
        TestTagReader r(b.Build());
        ASSERT_EQ(r.Open(), S_OK);
        r.SetPrevTagSizeUnreliable(c.unreliable);
        LONGLONG pos = static_cast<LONGLONG>(candidate);
        ASSERT_TRUE(r.SyncToTag(pos));
        // A rejected candidate leaves the scan to the next audio or video record.
        EXPECT_EQ(pos, static_cast<LONGLONG>(c.accepted ? candidate : after));
    }
}

} // namespace
