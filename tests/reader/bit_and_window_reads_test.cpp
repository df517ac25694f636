// Bit reads of every width at every bit offset, the remaining count at the edges, and the
// exact SyncRead calls the window makes for each pattern of reads.
#include "platform/com/com_ptr.h"
#include "platform/source/memory_async_reader.h"
#include "platform/source/sync_async_reader.h"
#include "reader/base_splitter_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Compares the reader's bit reads with a slow bit-by-bit reference, and its byte reads with the
// exact list of requests they cause. Pattern supplies the data, BitsAt the expected bits and
// OpenFile the reader. Some tests report a total one byte larger than the data, which selects the
// handling for arriving files while every real byte stays readable. RecordingReader sits below the
// window and logs each SyncRead, so a changed fill, bypass or refill order shows up as a different
// list.
std::vector<BYTE> Pattern(std::size_t size) {
    std::vector<BYTE> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // 151 is odd, so the 256 bytes of a page all differ and a read that is off by one byte
        // cannot match. The first two bytes are 0x3D and 0xD4.
        bytes[i] = static_cast<BYTE>(i * 151 + 0x3D + i / 256);
    }
    return bytes;
}

// The `width` bits of `bytes` from bit `offset`, most significant first, one bit at a time.
ULONGLONG BitsAt(const std::vector<BYTE>& bytes, std::size_t offset, int width) {
    ULONGLONG value = 0;
    for (std::size_t bit = offset; bit < offset + static_cast<std::size_t>(width); ++bit) {
        // Bit 0 is the top bit of byte 0. Bit 10 is in byte 1 and is shifted down by 7 - 2 = 5.
        value = (value << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1u);
    }
    return value;
}

std::unique_ptr<CBaseSplitterFile> OpenFile(IAsyncReader* source, int cacheSize = 2048) {
    HRESULT hr = E_FAIL;
    auto file = std::make_unique<CBaseSplitterFile>(source, hr, cacheSize);
    EXPECT_EQ(hr, S_OK);
    return file;
}

TEST(BitAndWindowReads, EveryWidthAtEveryBitOffset) {
    const auto bytes = Pattern(64);
    // The whole file and a file still arriving take different paths to the same bits.
    for (const bool arriving : {false, true}) {
        auto source = CMemoryAsyncReader::Create(bytes);
        if (arriving) {
            // The extra byte never arrives, so the file stays in the arriving state for the whole
            // test.
            source->SetReportedTotal(static_cast<LONGLONG>(bytes.size()) + 1);
        }
        auto file = OpenFile(source.Get());
        for (int width = 1; width <= CBaseSplitterFile::kMaxBitRead; ++width) {
            for (int offset = 0; offset < 16; ++offset) {
                SCOPED_TRACE(testing::Message() << "width " << width << " offset " << offset
                                                << (arriving ? " arriving" : " whole"));
                // Seek reaches whole bytes only, and the bit read covers the rest: offset 11
                // becomes Seek(1) and BitRead(3). At offsets 0 and 8 this asks for zero bits,
                // which must move nothing.
                file->Seek(offset / 8);
                file->BitRead(offset % 8);
                const ULONGLONG expected = BitsAt(bytes, offset, width);
                // The peek comes first, so the consuming read after it also proves that peeking
                // used nothing up.
                ASSERT_EQ(file->BitRead(width, true), expected);
                ASSERT_EQ(file->BitRead(width), expected);
                // The read goes on right after the bits it consumed.
                ASSERT_EQ(file->BitRead(5), BitsAt(bytes, offset + width, 5));
            }
        }
    }
}

TEST(BitAndWindowReads, MultiByteReadsFromAFilledWindowAreBigEndian) {
    const auto bytes = Pattern(4096);
    auto source = CMemoryAsyncReader::Create(bytes);
    auto file = OpenFile(source.Get());
    file->BitRead(8); // fills the window
    for (const int width : {8, 16, 24, 32, 40, 48, 56}) {
        // The window holds bytes 0 to 2047. From 2041 the widest read, 56 bits, takes seven bytes
        // and ends exactly on the last of them.
        for (const std::size_t at : {std::size_t{1}, std::size_t{1000}, std::size_t{2041}}) {
            file->Seek(static_cast<LONGLONG>(at));
            ASSERT_EQ(file->BitRead(width, true), BitsAt(bytes, at * 8, width))
                << width << " bits at " << at;
            ASSERT_EQ(file->BitRead(width), BitsAt(bytes, at * 8, width))
                << width << " bits at " << at;
            ASSERT_EQ(file->GetPos(), static_cast<LONGLONG>(at) + width / 8);
        }
    }
}

TEST(BitAndWindowReads, APeekAtTheWindowShowsTheNextBytesAndMovesNothing) {
    const auto bytes = Pattern(64);
    for (const bool arriving : {false, true}) {
        SCOPED_TRACE(arriving ? "arriving" : "whole");
        auto source = CMemoryAsyncReader::Create(bytes);
        if (arriving) {
            source->SetReportedTotal(static_cast<LONGLONG>(bytes.size()) + 1);
        }
        auto file = OpenFile(source.Get());
        EXPECT_EQ(file->PeekWindow(1), nullptr); // nothing read yet
        file->BitRead(8);                        // fills the window
        // One of the 64 bytes has been read, so 63 is the most that can be shown.
        const BYTE* held = file->PeekWindow(63);
        if (arriving) {
            EXPECT_EQ(held, nullptr); // only a whole file is looked at in place
            continue;
        }
        ASSERT_NE(held, nullptr);
        EXPECT_TRUE(std::equal(held, held + 63, bytes.begin() + 1));
        EXPECT_EQ(file->GetPos(), 1);
        EXPECT_EQ(file->PeekWindow(64), nullptr); // beyond the data
        EXPECT_EQ(file->BitRead(8), bytes[1]);
        file->BitRead(3);
        // The other five bits of that byte sit in the bit buffer, so the window's next byte is not
        // where the stream goes on.
        EXPECT_EQ(file->PeekWindow(1), nullptr); // a partly read byte is buffered
    }
}

TEST(BitAndWindowReads, RemainingCountsFromTheNextWholeByteAndNeverGoesNegative) {
    auto source = CMemoryAsyncReader::Create(Pattern(200));
    source->SetAvailable(100);
    auto file = OpenFile(source.Get());
    struct Case {
        LONGLONG seek;
        int peekBits;
        LONGLONG remaining;
    };
    // Only 100 of the 200 bytes are there, so at 150 the plain difference would be -50 and 0 is
    // reported. In the last row two bytes are buffered by the peek, yet the count stays 100 - 10 =
    // 90.
    const Case cases[] = {
        {0, 0, 100}, {99, 0, 1},  {100, 0, 0},
        {150, 0, 0}, {200, 0, 0}, {10, 16, 90}, // peeked bits are not consumed
    };
    for (const auto& c : cases) {
        file->Seek(c.seek);
        if (c.peekBits > 0) {
            file->BitRead(c.peekBits, true);
        }
        EXPECT_EQ(file->GetRemaining(), c.remaining) << "at " << c.seek;
    }
}

TEST(BitAndWindowReads, ExpGolombCodesUpToThirtyTwoLeadingZerosAreRead) {
    for (const int zeros : {31, 32}) {
        // `zeros` zero bits, a one bit, then `zeros` bits of value 5, then a marker byte.
        std::vector<BYTE> bytes(16, 0);
        // With 32 zeros the one bit is bit 32, the top of byte 4, and the suffix runs from bit 33
        // to bit 64. The value 5 is binary 101, so bits 62 and 64 are set.
        const int one = zeros;
        bytes[static_cast<std::size_t>(one / 8)] |= static_cast<BYTE>(0x80 >> (one % 8));
        const int lastBit = 2 * zeros; // the low bit of the suffix
        const int setBit = lastBit - 2;
        bytes[static_cast<std::size_t>(lastBit / 8)] |= static_cast<BYTE>(0x80 >> (lastBit % 8));
        bytes[static_cast<std::size_t>(setBit / 8)] |= static_cast<BYTE>(0x80 >> (setBit % 8));
        auto source = CMemoryAsyncReader::Create(bytes);
        auto file = OpenFile(source.Get());
        // For 32 zeros this is 4294967300, which no longer fits in 32 bits, so the result has to
        // be carried in 64.
        EXPECT_EQ(file->UExpGolombRead(), (1ULL << zeros) - 1 + 5) << zeros << " zeros";
    }
}

// An upstream that records the position and length of every SyncRead.
class RecordingReader final : public CSyncAsyncReader {
public:
    // The constructor is private, which makes this the one way to get an instance, and it is held
    // by a ComPtr from the start.
    static ComPtr<RecordingReader> Create(std::vector<BYTE> bytes, LONGLONG available) {
        return ComPtr<RecordingReader>::Attach(new RecordingReader(std::move(bytes), available));
    }
    STDMETHODIMP SyncRead(LONGLONG position, LONG length, BYTE* buffer) override {
        // Logged before the outcome is known, so short and empty reads appear in the list too.
        calls.emplace_back(position, length);
        // A position past the available data gives a negative difference, which becomes 0 and
        // skips the copy. With 5000 available, a request for 2048 at 4096 copies 904 bytes and
        // returns S_FALSE.
        const LONGLONG count = std::clamp<LONGLONG>(available - position, 0, length);
        if (count > 0) {
            std::memcpy(buffer, data.data() + position, static_cast<std::size_t>(count));
        }
        return count == length ? S_OK : S_FALSE;
    }
    // Not logged, so the expected lists hold SyncRead calls alone.
    STDMETHODIMP Length(LONGLONG* total, LONGLONG* availableOut) override {
        *total = static_cast<LONGLONG>(data.size());
        *availableOut = available;
        return S_OK;
    }
    std::vector<std::pair<LONGLONG, LONG>> calls;

private:
    RecordingReader(std::vector<BYTE> bytes, LONGLONG availableBytes)
        : data(std::move(bytes)), available(availableBytes) {}
    std::vector<BYTE> data;
    LONGLONG available;
};

TEST(BitAndWindowReads, SyncReadPatternsOfTheWindow) {
    using Calls = std::vector<std::pair<LONGLONG, LONG>>;
    struct Read {
        LONGLONG at;
        LONGLONG count;
        HRESULT result;
    };
    struct Case {
        const char* name;
        LONGLONG available;
        std::vector<Read> reads;
        Calls calls;
    };
    // In the fourth row the read at 2040 takes eight bytes from the window, which leaves 2992. One
    // block of 2048 goes straight to the caller, and the last 944 come from the refill at 4096. In
    // the second row, 8000 holds three whole blocks, hence the first request of 6144.
    const Case cases[] = {
        {"larger than the window: its whole blocks bypass it in one request, the rest fills it",
         10000,
         {{0, 5000, S_OK}, {5000, 1144, S_OK}},
         {{0, 4096}, {4096, 2048}}},
        {"a bypass the data ends within is read again block by block",
         5000,
         {{0, 8000, S_FALSE}},
         {{0, 6144}, {0, 2048}, {2048, 2048}, {4096, 2048}}},
        {"exactly the window size fills it",
         10000,
         {{0, 2048, S_OK}, {2047, 1, S_OK}},
         {{0, 2048}}},
        {"starting in the window: its bytes first, then a bypass block, then a refill",
         10000,
         {{0, 10, S_OK}, {2040, 3000, S_OK}},
         {{0, 2048}, {2048, 2048}, {4096, 2048}}},
        {"a refill ends at the file's end",
         10000,
         {{9000, 1, S_OK}, {9500, 500, S_OK}},
         {{9000, 1000}}},
        {"past the end: the bytes there, then S_FALSE without a call",
         10000,
         {{9000, 1, S_OK}, {9900, 200, S_FALSE}},
         {{9000, 1000}}},
        {"a file still arriving is fetched up to its live edge",
         3000,
         {{2500, 1, S_OK}},
         {{2500, 500}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = Pattern(10000);
        auto source = RecordingReader::Create(bytes, c.available);
        // One reader serves all the reads of a row, so a later read can find its bytes in the
        // window an earlier one filled.
        auto file = OpenFile(source.Get());
        for (const auto& r : c.reads) {
            std::vector<BYTE> out(static_cast<std::size_t>(r.count));
            file->Seek(r.at);
            ASSERT_EQ(file->Read(out.data(), r.count), r.result) << "read at " << r.at;
            // A short read must still deliver what exists: 200 bytes at 9900 give 100, and 8000 at
            // 0 with 5000 available give 5000. Each row's reads must start below its available
            // count, or this would go negative.
            const auto delivered = std::min<LONGLONG>(r.count, c.available - r.at);
            EXPECT_TRUE(std::equal(out.begin(), out.begin() + delivered, bytes.begin() + r.at))
                << "read at " << r.at;
        }
        // Compares order, positions and lengths together, so one additional request fails the row
        // as well.
        EXPECT_EQ(source->calls, c.calls);
    }
}

} // namespace
