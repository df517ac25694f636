// The cached byte and bit reader: its source, reads at the end, large reads and bit reads.
#include "platform/source/memory_async_reader.h"
#include "reader/base_splitter_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>

namespace {

// Drives CBaseSplitterFile over an in-memory source whose length, available bytes and failures the
// tests can set. Open builds the source and the reader and then clears the source's counters, so a
// later SyncReadCount covers just the requests of the test itself. A typical test seeks, reads
// bytes or bits, and compares data, result code, position and request count. Raising the available
// count halfway through plays a file that grows while it is read.
std::vector<BYTE> Counting(std::size_t size) {
    std::vector<BYTE> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The second term moves each run of 256 bytes on by one: byte 0 is 0, but byte 256 is 1
        // because 256 * 7 wraps to 0. Data taken from the wrong block therefore does not match.
        bytes[i] = static_cast<BYTE>(i * 7 + i / 256);
    }
    return bytes;
}

// Members are destroyed in reverse order, so the reader goes before this reference to its source.
struct Opened {
    ComPtr<CMemoryAsyncReader> source;
    std::unique_ptr<CBaseSplitterFile> file;
};

// With `available` at 0 or above, a file still arriving, of which that much is there.
Opened Open(std::vector<BYTE> bytes, int cacheSize = 2048, LONGLONG available = -1) {
    Opened o{CMemoryAsyncReader::Create(std::move(bytes)), nullptr};
    // This has to come before the reader is built, because construction already asks the source
    // for its length.
    if (available >= 0) {
        o.source->SetAvailable(available);
    }
    HRESULT hr = E_FAIL;
    o.file = std::make_unique<CBaseSplitterFile>(o.source.Get(), hr, cacheSize);
    // An ASSERT cannot be used here, since it returns nothing and this function returns a value.
    EXPECT_EQ(hr, S_OK);
    o.source->ResetCounts();
    return o;
}

TEST(BaseSplitterFileTest, ConstructionRefusesSourcesWithoutAKnownLength) {
    struct Case {
        LONGLONG total;
        LONGLONG available;
        HRESULT lengthResult;
        HRESULT expected;
    };
    // A total below the available count gives E_FAIL, as with 0 against 1000 or -1 against 0.
    // Equal zeros open as an empty file, and 2000 against 1000 opens as one still arriving.
    const Case cases[] = {
        {1000, 1000, S_OK, S_OK},     {0, 1000, S_OK, E_FAIL},  {-1, 0, S_OK, E_FAIL},
        {1000, 1000, E_FAIL, E_FAIL}, {2000, 1000, S_OK, S_OK}, {0, 0, S_OK, S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << &c - &cases[0]);
        auto source = CMemoryAsyncReader::Create(Counting(1000));
        source->SetReportedTotal(c.total);
        source->SetAvailable(c.available);
        source->FailLength(c.lengthResult);
        // No row expects this value, so a constructor that left hr unwritten would be noticed.
        HRESULT hr = 12345;
        CBaseSplitterFile file(source.Get(), hr, 2048);
        EXPECT_EQ(hr, c.expected) << "total " << c.total << " available " << c.available;
    }
    HRESULT hr = S_OK;
    CBaseSplitterFile noSource(nullptr, hr, 2048);
    EXPECT_EQ(hr, E_UNEXPECTED);
}

TEST(BaseSplitterFileTest, HoldsOneReferenceOnTheSourceForItsLifetime) {
    auto source = CMemoryAsyncReader::Create(Counting(16));
    {
        HRESULT hr;
        CBaseSplitterFile file(source.Get(), hr, 2048);
        // Release returns the count that remains, so this pair reads it without changing it: one
        // reference is held here and one by the reader.
        source->AddRef();
        EXPECT_EQ(source->Release(), 2u);
    }
    source->AddRef();
    EXPECT_EQ(source->Release(), 1u);
}

TEST(BaseSplitterFileTest, ReadAtTheLastByteThenPastTheEnd) {
    auto o = Open(Counting(100));
    o.file->Seek(99);
    BYTE b = 0;
    EXPECT_EQ(o.file->Read(&b, 1), S_OK);
    EXPECT_EQ(b, Counting(100)[99]);
    // S_FALSE is a success code, so a caller has to compare with S_OK to notice that the data
    // ended.
    EXPECT_EQ(o.file->Read(&b, 1), S_FALSE);
    EXPECT_EQ(o.file->GetPos(), 100);
}

TEST(BaseSplitterFileTest, LargeReadBypassesTheWindowInWholeBlocks) {
    const auto bytes = Counting(10000);
    auto o = Open(bytes);
    std::vector<BYTE> out(5000);
    // 5000 bytes are two blocks of 2048 and 904 more. The fill at 4096 brings 2048 bytes, of which
    // 904 finish this read and 1144 stay for the next.
    ASSERT_EQ(o.file->Read(out.data(), 5000), S_OK);
    EXPECT_EQ(o.source->SyncReadCount(), 2u); // 4096 direct, one window fill
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin()));
    EXPECT_EQ(o.file->GetPos(), 5000);

    // The window fill fetched 2048 bytes from 4096: the next 1144 bytes cost nothing.
    std::vector<BYTE> next(1144);
    ASSERT_EQ(o.file->Read(next.data(), 1144), S_OK);
    EXPECT_EQ(o.source->SyncReadCount(), 2u);
    EXPECT_TRUE(std::equal(next.begin(), next.end(), bytes.begin() + 5000));
}

// The payload reader tells from the position how much of a payload arrived.
TEST(BaseSplitterFileTest, ALargeReadTheDataEndsWithinStopsAfterItsLastWholeBlock) {
    // The data ends at 5000, inside the third block. Only the two complete blocks move the
    // position, so it stops at 4096 and not at 5000.
    auto o = Open(Counting(10000), 2048, 5000);
    std::vector<BYTE> out(8000);
    EXPECT_EQ(o.file->Read(out.data(), 8000), S_FALSE);
    EXPECT_EQ(o.file->GetPos(), 4096);
}

TEST(BaseSplitterFileTest, BitReadsCostOneFetchPerWindow) {
    const auto bytes = Counting(8192);
    auto o = Open(bytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        ASSERT_EQ(o.file->BitRead(8), bytes[i]) << i;
    }
    // 8192 bytes in windows of 2048 take four fetches, however small the reads are.
    EXPECT_EQ(o.source->SyncReadCount(), 4u);
}

// A resynchronisation's probes far from the scan: served from the window where it holds the
// bytes, else by one request of just those bytes; the position and the window stay.
TEST(BaseSplitterFileTest, PeekAtLeavesThePositionAndTheWindow) {
    const auto bytes = Counting(10000);
    auto o = Open(bytes);
    o.file->Seek(100);
    ASSERT_EQ(o.file->BitRead(8), bytes[100]); // the window now holds 100..2147
    o.source->ResetCounts();
    std::array<BYTE, 15> out{};
    ASSERT_EQ(o.file->PeekAt(2000, out.data(), 15), S_OK); // inside the window
    EXPECT_EQ(o.source->SyncReadCount(), 0u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + 2000));
    ASSERT_EQ(o.file->PeekAt(7000, out.data(), 15), S_OK); // outside it
    EXPECT_EQ(o.source->SyncReadCount(), 1u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + 7000));
    EXPECT_EQ(o.file->GetPos(), 101);
    EXPECT_EQ(o.file->BitRead(8), bytes[101]);
    EXPECT_EQ(o.source->SyncReadCount(), 1u); // the window still holds the scan's bytes

    // Of the 15 bytes asked for, 9990 to 9999 exist. Those ten are delivered along with the
    // S_FALSE.
    EXPECT_EQ(o.file->PeekAt(9990, out.data(), 15), S_FALSE); // the data ends first
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 10, bytes.begin() + 9990));
    EXPECT_EQ(o.file->PeekAt(0, nullptr, 1), E_INVALIDARG);
    EXPECT_EQ(o.file->PeekAt(-1, out.data(), 1), E_INVALIDARG);
}

TEST(BaseSplitterFileTest, BitReadPeekAndAlignment) {
    auto o = Open({0x46, 0x4C, 0x56, 0x01, 0xA5});
    EXPECT_EQ(o.file->BitRead(24), 0x464C56u);
    EXPECT_EQ(o.file->BitRead(8, true), 0x01u);
    EXPECT_EQ(o.file->BitRead(8, true), 0x01u);
    EXPECT_EQ(o.file->BitRead(8), 0x01u);
    EXPECT_EQ(o.file->BitRead(3), 0x5u); // 101 of A5
    // A byte counts as passed once its first bit is taken: the position is 5 although five bits of
    // A5 are still buffered.
    EXPECT_EQ(o.file->GetPos(), 5);

    o.file->Seek(0);
    // 0x46 is 01000110, so its first three bits are 010.
    EXPECT_EQ(o.file->BitRead(3), 0x2u);
    EXPECT_EQ(o.file->GetPos(), 1);
    BYTE b = 0;
    ASSERT_EQ(o.file->ByteRead(&b, 1), S_OK); // the rest of byte 0 is dropped
    EXPECT_EQ(b, 0x4C);
}

TEST(BaseSplitterFileTest, BitReadPastTheEndYieldsZeroAndConsumesNothing) {
    auto o = Open({0xFF, 0xFF});
    EXPECT_EQ(o.file->BitRead(12), 0xFFFu);
    // A bit read is all or nothing. The four bits left over from the second byte stay buffered,
    // and the next read of four still gets them.
    EXPECT_EQ(o.file->BitRead(8), 0u); // only 4 bits left
    EXPECT_EQ(o.file->BitRead(4), 0xFu);
    EXPECT_EQ(o.file->BitRead(1), 0u);
}

TEST(BaseSplitterFileTest, SeekClampsToTheFile) {
    auto o = Open(Counting(50));
    o.file->Seek(-5);
    EXPECT_EQ(o.file->GetPos(), 0);
    o.file->Seek(150);
    EXPECT_EQ(o.file->GetPos(), 50);
    EXPECT_EQ(o.file->GetLength(), 50);
}

TEST(BaseSplitterFileTest, ExpGolombCodes) {
    struct Case {
        std::vector<BYTE> bytes;
        ULONGLONG ue;
    };
    // 1 -> 0, 010 -> 1, 011 -> 2, 00111 -> 6, 0001000 -> 7
    const Case cases[] = {{{0x80}, 0}, {{0x40}, 1}, {{0x60}, 2}, {{0x38}, 6}, {{0x10}, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << &c - &cases[0]);
        auto o = Open(c.bytes);
        EXPECT_EQ(o.file->UExpGolombRead(), c.ue);
    }
    // ue 1, 2, 3, 4 -> se 1, -1, 2, -2: bits 010 011 00100 00101
    auto o = Open({0b01001100, 0b10000101});
    EXPECT_EQ(o.file->SExpGolombRead(), 1);
    EXPECT_EQ(o.file->SExpGolombRead(), -1);
    EXPECT_EQ(o.file->SExpGolombRead(), 2);
    EXPECT_EQ(o.file->SExpGolombRead(), -2);
}

TEST(BaseSplitterFileTest, ExpGolombStopsAtTheEndAndAtAnOverlongRunOfZeros) {
    auto end = Open({0x00}); // 8 zeros, then nothing
    // The suffix is missing and counts as 0, which leaves the base value for eight zeros, 255.
    EXPECT_EQ(end.file->UExpGolombRead(), (1ULL << 8) - 1);

    auto zeros = Open(std::vector<BYTE>(1 << 20, 0));
    EXPECT_EQ(zeros.file->UExpGolombRead(), (1ULL << 32) - 1);
    // 32 zeros fill four bytes and one more bit touches a fifth, so this bound shows that the scan
    // gave up early and did not walk through the megabyte.
    EXPECT_LE(zeros.file->GetPos(), 5);
}

TEST(BaseSplitterFileTest, UpstreamFailurePassesThroughAndLeavesNoStaleWindow) {
    const auto bytes = Counting(4096);
    auto o = Open(bytes);
    EXPECT_EQ(o.file->BitRead(8), bytes[0]);
    o.source->FailSyncRead(E_ABORT);
    // 3000 lies outside the window filled from 0, so the read must go to the source and meet the
    // failure.
    o.file->Seek(3000);
    BYTE b = 0;
    EXPECT_EQ(o.file->Read(&b, 1), E_ABORT);
    o.source->FailSyncRead(S_OK);
    o.file->Seek(1);
    // Byte 1 was in the window before the failure. It must come out right whether it was kept or
    // is fetched again.
    EXPECT_EQ(o.file->BitRead(8), bytes[1]);
}

TEST(BaseSplitterFileTest, ReadArgumentsAreChecked) {
    auto o = Open(Counting(10));
    EXPECT_EQ(o.file->Read(nullptr, 1), E_INVALIDARG);
}

TEST(BaseSplitterFileTest, ArrivingFileIsReadUpToItsLiveEdge) {
    const auto bytes = Counting(10000);
    auto o = Open(bytes, 2048, 100);
    CBaseSplitterFile& file = *o.file;
    EXPECT_FALSE(file.IsWholeFileAvailable());
    EXPECT_EQ(file.GetLength(), 10000);
    EXPECT_EQ(file.GetAvailable(), 100);

    file.Seek(90);
    EXPECT_EQ(file.GetRemaining(), 10);
    for (int i = 90; i < 100; ++i) {
        ASSERT_EQ(file.BitRead(8), bytes[i]) << i;
    }
    // The zero only says that the bits are missing. The position stays at 100, so the same read
    // succeeds once the source has more.
    EXPECT_EQ(file.BitRead(8), 0u); // not there yet
    EXPECT_EQ(file.GetPos(), 100);

    o.source->SetAvailable(10000);
    EXPECT_EQ(file.BitRead(8), bytes[100]);
    EXPECT_TRUE(file.IsWholeFileAvailable());
}

TEST(BaseSplitterFile, ArrivingFileWhoseLengthFailsIsReadAsFarAsSyncReadDelivers) {
    const auto bytes = Counting(10000);
    auto o = Open(bytes, 2048, 3000);
    CBaseSplitterFile& file = *o.file;
    // The failure is set after construction, which needs a working length.
    o.source->FailLength(E_FAIL);

    std::vector<BYTE> block(100);
    file.Seek(500);
    EXPECT_EQ(file.Read(block.data(), 100), S_OK);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), bytes.begin() + 500));
    // Up to the live edge, where a whole window is not there yet.
    file.Seek(2990);
    for (int i = 2990; i < 3000; ++i) {
        ASSERT_EQ(file.BitRead(8), bytes[i]) << i;
    }
    BYTE b = 0;
    EXPECT_EQ(file.Read(&b, 1), S_FALSE);

    // Length still fails here, so getting past the old edge rests on what SyncRead delivers.
    o.source->SetAvailable(10000);
    file.Seek(3000);
    EXPECT_EQ(file.BitRead(8), bytes[3000]);
}

// Counts the calls the base class makes to its virtual hook.
class NotifyingFile : public CBaseSplitterFile {
public:
    using CBaseSplitterFile::CBaseSplitterFile;
    void OnWholeFileAvailable() override { ++notifications; }
    int notifications = 0;
};

TEST(BaseSplitterFileTest, WholeFileNotificationComesOnce) {
    auto source = CMemoryAsyncReader::Create(Counting(100));
    source->SetAvailable(10);
    HRESULT hr;
    NotifyingFile file(source.Get(), hr, 2048);
    BYTE b;
    EXPECT_EQ(file.Read(&b, 1), S_OK);
    EXPECT_EQ(file.notifications, 0);
    source->SetAvailable(100);
    EXPECT_EQ(file.Read(&b, 1), S_OK);
    EXPECT_EQ(file.Read(&b, 1), S_OK);
    // The count is taken after two reads with all the data present, so it shows that the second
    // did not notify again.
    EXPECT_EQ(file.notifications, 1);
}

} // namespace
