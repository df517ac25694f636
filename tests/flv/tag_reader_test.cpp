// The tag reader: file header, tag records, sub-headers, waiting on arriving files and resyncing.
#include "tests/flv/tag_reader_fixture.h"
#include "tests/support/flv_builder.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using flvtest::Bytes;
using flvtest::FlvBuilder;

Bytes Payload(std::size_t size, std::uint8_t value = 0x11) {
    return Bytes(size, value);
}

TEST(TagReaderTest, HeaderAndFirstRecord) {
    FlvBuilder b;
    // The time does not fit in 24 bits: its top byte, 0x01, is stored in the tag header's
    // extension byte, so the timestamp check below fails unless both parts are joined.
    b.Audio(0x01123456, kFlvSoundMp3, 3, 1, 1, Payload(20));
    TestTagReader r(b.Build());
    ASSERT_EQ(r.Open(), S_OK);

    FlvHeader header{};
    ASSERT_TRUE(r.ReadHeader(header));
    EXPECT_EQ(header.flags, 0x05);
    EXPECT_EQ(header.dataOffset, 9u);
    r.File().Seek(header.dataOffset);

    FlvTag tag{};
    ASSERT_TRUE(r.ReadTag(tag, true));
    EXPECT_EQ(tag.previousTagSize, 0u);
    EXPECT_EQ(tag.type, kFlvTagAudio);
    EXPECT_EQ(tag.dataSize, 21u);
    EXPECT_EQ(tag.timestamp, 0x01123456u);
    // The 9-byte file header, 4 bytes of PreviousTagSize and the 11-byte tag header are consumed.
    // The reader now stands on the sub-header byte, which the next ReadTag takes and which
    // DataSize counts: 1 + 20 = 21.
    EXPECT_EQ(r.File().GetPos(), 24);

    FlvAudioTagHeader audio{};
    ASSERT_TRUE(r.ReadTag(audio));
    EXPECT_EQ(audio.soundFormat, kFlvSoundMp3);
    EXPECT_EQ(audio.soundRate, 3);
    EXPECT_EQ(audio.soundSize, 1);
    EXPECT_EQ(audio.soundType, 1);
}

TEST(TagReaderTest, HeaderRejectsOtherSignaturesAndVersions) {
    // A wrong version in an otherwise whole header, a wrong third signature byte, and a file that
    // ends before the signature does. Opening succeeds for all three, so the refusal has to come
    // from ReadHeader.
    for (const Bytes& bytes :
         {Bytes{'F', 'L', 'V', 2, 5, 0, 0, 0, 9}, Bytes{'F', 'L', 'X', 1}, Bytes{'F', 'L'}}) {
        TestTagReader r(bytes);
        ASSERT_EQ(r.Open(), S_OK);
        FlvHeader header{};
        EXPECT_FALSE(r.ReadHeader(header));
    }
}

TEST(TagReaderTest, VideoSubHeader) {
    FlvBuilder b;
    b.Video(40, kFlvFrameInter, kFlvCodecVp6, Payload(3));
    TestTagReader r(b.Build());
    ASSERT_EQ(r.Open(), S_OK);
    r.File().Seek(9);
    FlvTag tag{};
    FlvVideoTagHeader video{};
    ASSERT_TRUE(r.ReadTag(tag, false));
    ASSERT_TRUE(r.ReadTag(video));
    EXPECT_EQ(video.frameType, kFlvFrameInter);
    EXPECT_EQ(video.codecId, kFlvCodecVp6);
}

TEST(TagReaderTest, ShortDataOnACompleteFileFailsAtOnce) {
    FlvBuilder b;
    b.Audio(0, kFlvSoundMp3, 3, 1, 1, Payload(10));
    Bytes bytes = b.Build();
    // The whole file is 9 + 15 + 11 + 4 = 39 bytes. Dropping 8 takes the trailing size field and 4
    // data bytes, so 7 of the 11 data bytes remain: the record header can be read, the body
    // cannot.
    bytes.resize(bytes.size() - 8); // cut inside the tag data
    TestTagReader r(bytes);
    ASSERT_EQ(r.Open(), S_OK);
    r.File().Seek(9);
    FlvTag tag{};
    EXPECT_TRUE(r.ReadTag(tag, false));
    r.File().Seek(9);
    EXPECT_FALSE(r.ReadTag(tag, true)); // the body will never come
    // Offset 17 of 31 leaves 14 bytes, one short of a record header. The failed read must also
    // leave the position where it was.
    r.File().Seek(static_cast<LONGLONG>(bytes.size()) - 14);
    EXPECT_FALSE(r.ReadTag(tag, false));
    EXPECT_EQ(r.File().GetPos(), static_cast<LONGLONG>(bytes.size()) - 14);
}

TEST(TagReaderTest, WaitFollowsAnArrivingFile) {
    FlvBuilder b;
    b.Audio(0, kFlvSoundMp3, 3, 1, 1, Payload(1000));
    TestTagReader r(b.Build());
    // 20 bytes end inside the first record header, which spans 9 to 24, so the reader has to wait
    // before it can even parse the tag.
    r.source->SetAvailable(20);
    ASSERT_EQ(r.Open(), S_OK);
    r.File().Seek(9);
    std::thread writer([&] {
        // The rest arrives only after the reader has looked for a pending command, which shows
        // that it was waiting and did not simply find the data there.
        EXPECT_TRUE(WaitUntil([&] { return r.pendingChecks != 0; }))
            << "the reader never looked for more bytes";
        r.source->SetAvailable(r.source->Size());
    });
    FlvTag tag{};
    // Not an ASSERT: returning while the thread is still joinable would end the process through
    // std::terminate.
    EXPECT_TRUE(r.ReadTag(tag, true));
    writer.join();
    EXPECT_EQ(tag.dataSize, 1001u);
}

TEST(TagReaderTest, PendingCommandEndsAWait) {
    TestTagReader r(Payload(1000));
    r.source->SetAvailable(10);
    ASSERT_EQ(r.Open(), S_OK);
    r.interruptible = true;
    r.commandPending = true;
    EXPECT_FALSE(r.WaitForData(100, "test"));
    // The command is seen at the first check; a second one would mean that the wait went on after
    // it.
    EXPECT_EQ(r.pendingChecks, 1);
}

TEST(TagReaderTest, WaitWithoutAWorkerGivesUpWhenTheSourceStallsButNotWhileItGrows) {
    TestTagReader r(Payload(100000));
    r.source->SetAvailable(10);
    ASSERT_EQ(r.Open(), S_OK);
    r.SetStallLimit(400);

    // The source grows after each look of the waiting reader, for longer than the stall
    // limit in all, then stops.
    constexpr int kGrowthSteps = 8;
    std::atomic<bool> done{false};
    int grown = 0;
    std::thread grower([&] {
        // Each step waits for the check counter to move, so the growth keeps pace with the
        // reader's polls whatever their interval. The available bytes go 20, 30 and so on up to
        // 90.
        for (int looks = r.pendingChecks; grown < kGrowthSteps && !done; ++grown) {
            while (r.pendingChecks == looks && !done) {
                std::this_thread::yield();
            }
            looks = r.pendingChecks;
            r.source->SetAvailable(10 + 10 * (grown + 1));
        }
    });
    // `interruptible` is still false and 5000 bytes are never reached, so the stall limit has to
    // end this wait.
    EXPECT_FALSE(r.WaitForData(5000, "test"));
    // Releases the grower if the wait gave up too soon; it would otherwise spin for a check that
    // never comes, and the join would hang. `grown` is a plain int, so it is read only after the
    // join.
    done = true;
    grower.join();
    EXPECT_EQ(grown, kGrowthSteps);
    EXPECT_EQ(r.File().GetAvailable(), 10 + 10 * kGrowthSteps);
}

// Two tags with a payload full of bytes 8 and 9, so that only the checks of the following
// record tell the true boundaries from the false ones.
struct SyncFile {
    Bytes bytes;
    // Record starts, meaning the offsets of the PreviousTagSize fields: 9, 84 and 159 in a file of
    // 208 bytes.
    std::size_t first = 0;
    std::size_t second = 0;
    std::size_t third = 0;
};

SyncFile MakeSyncFile() {
    FlvBuilder b;
    SyncFile f;
    Bytes tricky(60, 0x08);
    tricky[10] = 0x09;
    f.first = b.Tag(kFlvTagVideo, 0, tricky);
    f.second = b.Tag(kFlvTagAudio, 40, tricky);
    f.third = b.Tag(kFlvTagVideo, 80, Payload(30));
    f.bytes = b.Build();
    return f;
}

TEST(TagReaderTest, SyncFindsTheNextTrueBoundaryFromInsideATag) {
    const SyncFile f = MakeSyncFile();
    TestTagReader r(f.bytes);
    ASSERT_EQ(r.Open(), S_OK);
    struct Case {
        std::size_t from;
        std::size_t expected;
    };
    // A scan that starts inside a PreviousTagSize field finds the record it belongs to: the
    // record starts 4 bytes before the type byte.
    const Case cases[] = {
        {f.first, f.first},       {f.first + 5, f.second}, {f.first + 30, f.second},
        {f.second + 1, f.second}, {f.second + 5, f.third}, {f.third, f.third},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from);
        LONGLONG pos = static_cast<LONGLONG>(c.from);
        ASSERT_TRUE(r.SyncToTag(pos)) << c.from;
        EXPECT_EQ(pos, static_cast<LONGLONG>(c.expected)) << c.from;
        EXPECT_EQ(r.File().GetPos(), pos);
    }
}

TEST(TagReaderTest, SyncFailsWhenFewerThanARecordHeaderRemains) {
    const SyncFile f = MakeSyncFile();
    TestTagReader r(f.bytes);
    ASSERT_EQ(r.Open(), S_OK);
    LONGLONG pos = static_cast<LONGLONG>(f.bytes.size()) - 14;
    EXPECT_FALSE(r.SyncToTag(pos));
    pos = static_cast<LONGLONG>(f.third) + 5; // only the last tag's payload follows
    EXPECT_FALSE(r.SyncToTag(pos));
}

TEST(TagReaderTest, SyncAcceptsByTimeOnlyWhenPreviousTagSizesAreUnreliable) {
    struct Case {
        std::uint32_t nextTime;
        bool unreliable;
        bool accepted;
    };
    const Case cases[] = {
        {1000, true, true}, {1400, true, true},  {2000, true, true},
        {999, true, false}, {2001, true, false}, {1400, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << &c - &cases[0]);
        FlvBuilder b;
        const std::size_t candidate = b.Tag(kFlvTagVideo, 1000, Payload(20));
        // The true value is 31, 11 bytes of tag header plus 20 of payload. With 12345 there, only
        // the time of the following record can confirm the candidate: for one at 1000 ms that is
        // 1000 to 2000, both ends included.
        b.OverrideNextPreviousTagSize(12345);
        b.Tag(kFlvTagAudio, c.nextTime, Payload(20));
        b.Tag(kFlvTagAudio, c.nextTime + 20, Payload(20));
        TestTagReader r(b.Build());
        ASSERT_EQ(r.Open(), S_OK);
        r.SetPrevTagSizeUnreliable(c.unreliable);
        LONGLONG pos = static_cast<LONGLONG>(candidate);
        const bool found = r.SyncToTag(pos);
        // SyncToTag may turn the candidate down and still succeed at a later record, so the
        // position counts as well as the result.
        EXPECT_EQ(found && pos == static_cast<LONGLONG>(candidate), c.accepted)
            << c.nextTime << " " << c.unreliable;
    }
}

TEST(TagReaderTest, SyncAcceptsALastTagEndingFourBytesBeforeTheEnd) {
    FlvBuilder b;
    const std::size_t last = b.Tag(kFlvTagVideo, 0, Payload(50, 0x00));
    TestTagReader r(b.Build());
    ASSERT_EQ(r.Open(), S_OK);
    LONGLONG pos = static_cast<LONGLONG>(last);
    ASSERT_TRUE(r.SyncToTag(pos));
    EXPECT_EQ(pos, static_cast<LONGLONG>(last));
}

TEST(TagReaderTest, SyncTakesAPayloadEndingFourBytesBeforeTheEndOnlyByItsSizeField) {
    // Inside the last tag's payload, a header whose DataSize ends exactly where the payload
    // does: only the trailing size field, which belongs to the real tag, tells it apart.
    constexpr std::uint8_t kFakeDataSize = 40;
    Bytes payload(20, 0x00);
    const Bytes fake = {0, 0, 0, 0, kFlvTagVideo, 0, 0, kFakeDataSize, 0, 0, 0, 0, 0, 0, 0};
    payload.insert(payload.end(), fake.begin(), fake.end());
    payload.resize(payload.size() + kFakeDataSize, 0x00);
    FlvBuilder b;
    const std::size_t last = b.Tag(kFlvTagVideo, 0, payload);
    // The real payload starts at 24 and the fake record at 44; the fake's 40 data bytes end at 99,
    // as the 75-byte payload does. The trailing field says 86 (11 + 75), where the fake tag would
    // need 51 (11 + 40).
    const auto payloadStart = static_cast<LONGLONG>(last + kFlvRecordHeaderSize);
    for (const bool unreliable : {false, true}) {
        SCOPED_TRACE(unreliable ? "sizes unreliable" : "sizes reliable");
        TestTagReader r(b.Build());
        ASSERT_EQ(r.Open(), S_OK);
        r.SetPrevTagSizeUnreliable(unreliable);
        LONGLONG pos = payloadStart;
        EXPECT_EQ(r.SyncToTag(pos), unreliable);
        if (unreliable) {
            EXPECT_EQ(pos, payloadStart + 20);
        }
    }
}

TEST(TagReaderTest, SyncNeverReturnsAPositionBeforeTheFile) {
    // A type byte among the first four bytes would put a record start before offset 0.
    Bytes bytes = {0x08, 0x09, 0x08, 0x00};
    bytes.resize(64, 0x00);
    TestTagReader r(bytes);
    ASSERT_EQ(r.Open(), S_OK);
    // Offsets 0 to 2 hold type codes, which would put records at -4, -3 and -2.
    LONGLONG pos = 0;
    // Found or not, the position must stay inside the file.
    static_cast<void>(r.SyncToTag(pos));
    EXPECT_GE(pos, 0);
}

} // namespace
