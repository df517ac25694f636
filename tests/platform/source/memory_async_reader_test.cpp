// The in-memory reader: revealed bytes, reported totals, injected failures and call counts.
#include "platform/source/memory_async_reader.h"
#include "tests/platform/source/test_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using platformtest::PatternBytes;

// Checks an in-memory reader that stands in for a file in other states: partly available,
// reporting a false total, or failing on request. Each test creates its own reader over pattern
// bytes, changes its state through the setters and watches Length and SyncRead follow. The state
// can be changed between calls on the same reader, so one object shows both the limited and the
// restored behaviour. Call counts include the calls that fail.
TEST(MemoryAsyncReaderTest, GrowsAsBytesAreRevealed) {
    const auto reader = CMemoryAsyncReader::Create(PatternBytes(1000));
    reader->SetAvailable(300);
    LONGLONG total = 0;
    LONGLONG available = 0;
    ASSERT_EQ(reader->Length(&total, &available), S_OK);
    EXPECT_EQ(total, 1000);
    EXPECT_EQ(available, 300);

    std::vector<BYTE> buffer(100, 0xEE);
    // The request covers 250 to 350 but only 300 bytes are revealed, so 50 arrive with S_FALSE and
    // buffer[50] keeps its filler.
    EXPECT_EQ(reader->SyncRead(250, 100, buffer.data()), S_FALSE);
    const auto expected = PatternBytes(50, 250);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
    EXPECT_EQ(buffer[50], 0xEE) << "nothing written past the available bytes";
    EXPECT_EQ(reader->SyncRead(300, 1, buffer.data()), S_FALSE);

    reader->SetAvailable(5000); // clamped to the data
    ASSERT_EQ(reader->Length(&total, &available), S_OK);
    EXPECT_EQ(available, 1000);
    EXPECT_EQ(reader->SyncRead(250, 100, buffer.data()), S_OK);
    EXPECT_EQ(buffer, PatternBytes(100, 250));
}

TEST(MemoryAsyncReaderTest, ReportedTotalAndInjectedFailures) {
    const auto reader = CMemoryAsyncReader::Create(PatternBytes(64));
    // Only the reported total changes; the 64 bytes stay available and readable.
    reader->SetReportedTotal(0);
    LONGLONG total = -1;
    LONGLONG available = -1;
    ASSERT_EQ(reader->Length(&total, &available), S_OK);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(available, 64);

    BYTE byte = 0;
    reader->FailLength(E_UNEXPECTED);
    reader->FailSyncRead(E_ABORT);
    EXPECT_EQ(reader->Length(&total, &available), E_UNEXPECTED);
    EXPECT_EQ(reader->SyncRead(0, 1, &byte), E_ABORT);
    // Setting S_OK ends the injected failure, and normal answers return.
    reader->FailLength(S_OK);
    reader->FailSyncRead(S_OK);
    EXPECT_EQ(reader->Length(&total, &available), S_OK);
    EXPECT_EQ(reader->SyncRead(0, 1, &byte), S_OK);

    // A null buffer gives E_INVALIDARG here, whereas the file reader answers E_POINTER.
    EXPECT_EQ(reader->SyncRead(0, 1, nullptr), E_INVALIDARG);
    EXPECT_EQ(reader->SyncRead(-1, 1, &byte), E_INVALIDARG);
    EXPECT_EQ(reader->Length(nullptr, &available), E_POINTER);
}

TEST(MemoryAsyncReaderTest, CountsEveryCallIncludingFailures) {
    const auto reader = CMemoryAsyncReader::Create(PatternBytes(16));
    BYTE buffer[4];
    LONGLONG total = 0;
    LONGLONG available = 0;
    reader->SyncRead(0, 4, buffer);
    // Offset 100 lies beyond the 16 bytes, yet the call counts, as does the injected failure after
    // it: three reads in all.
    reader->SyncRead(100, 4, buffer);
    reader->FailSyncRead(E_FAIL);
    reader->SyncRead(0, 4, buffer);
    reader->Length(&total, &available);
    EXPECT_EQ(reader->SyncReadCount(), 3u);
    EXPECT_EQ(reader->LengthCount(), 1u);
    reader->ResetCounts();
    EXPECT_EQ(reader->SyncReadCount(), 0u);
    EXPECT_EQ(reader->LengthCount(), 0u);
}

TEST(MemoryAsyncReaderTest, AnswersOnlyItsInterfaces) {
    const auto reader = CMemoryAsyncReader::Create({});
    ComPtr<IAsyncReader> asyncReader;
    EXPECT_EQ(reader.As(IID_IAsyncReader, asyncReader), S_OK);
    EXPECT_TRUE(asyncReader);
    ComPtr<IUnknown> other;
    EXPECT_EQ(reader.As(IID_IClassFactory, other), E_NOINTERFACE);
    EXPECT_FALSE(other);
}

} // namespace
