// The file reader: reads at any offset, mapped windows, prefetching and growing files.
#include "platform/source/file_async_reader.h"
#include "tests/platform/source/test_bytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using platformtest::PatternBytes;

// Checks a file reader against temporary files whose bytes follow from their offsets, so a read
// can be judged without a stored reference. The fixture owns the directory and sets a small
// window; a test writes its pattern, opens a reader and sends requests through ReadsPattern, which
// checks result, bytes and overrun together. The reader's counters then tell how the bytes were
// obtained: from a mapped window, a window prepared ahead or a direct read. Growth is played by
// writing further pattern bytes while the reader stays open, in one test with three threads
// reading at the same time.
constexpr LONGLONG KiB = 1024;
constexpr LONGLONG MiB = 1024 * KiB;
// The current window, the next one prepared ahead, and the last one until it is unmapped.
constexpr LONGLONG kMaxWindows = 3;

// A fresh directory under the system's temporary directory, removed with its files.
class TempDir {
public:
    // mkdtemp replaces the trailing X characters in place, so it needs the string's own writable
    // buffer. If it fails, path stays empty, which Valid reports and the destructor respects.
    TempDir() {
        std::string name = (fs::temp_directory_path() / "vt_platform_XXXXXX").string();
        if (mkdtemp(name.data())) {
            path = name;
        }
    }
    ~TempDir() {
        // With the error_code overload a failed removal is ignored instead of thrown, since an
        // exception leaving a destructor would end the whole test program.
        std::error_code ignored;
        if (!path.empty()) {
            fs::remove_all(path, ignored);
        }
    }
    // A copy would hold the same path, and whichever object died first would delete the directory
    // under the other.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // An empty name yields the directory itself with a trailing separator; OpenFailuresSayWhy
    // relies on this.
    fs::path File(const char* name) const { return path / name; }
    bool Valid() const { return !path.empty(); }

private:
    fs::path path;
};

// Replaces bytes at an offset and keeps the rest of the file. Opening for both input and output
// does not truncate but fails when the file is missing; only then does the second open create it.
// An empty vector therefore just makes an empty file. The stream closes on return, so its bytes
// have left the buffer before the caller goes on.
void WriteAt(const fs::path& file, LONGLONG offset, const std::vector<BYTE>& bytes) {
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    if (!out) { // a new file
        out.open(file, std::ios::binary | std::ios::out);
    }
    out.seekp(offset);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A fatal assertion returns from this helper only; the calling test records the failure but
    // keeps running.
    ASSERT_TRUE(out.good()) << file;
}

// The pattern bytes [from, to) of the file, written in place.
void WritePattern(const fs::path& file, LONGLONG from, LONGLONG to) {
    // The pattern starts at the absolute offset, so pieces written by separate calls join into the
    // same bytes as one large write.
    WriteAt(file, from, PatternBytes(static_cast<std::size_t>(to - from), from));
}

FileAsyncReaderOptions Options(std::optional<LONGLONG> expectedSize,
                               LONGLONG windowBytes = FileAsyncReaderOptions{}.windowBytes) {
    FileAsyncReaderOptions options;
    options.expectedSize = expectedSize;
    options.windowBytes = windowBytes;
    return options;
}

// Returns an empty pointer on failure. ASSERT macros cannot be used in a function that returns a
// value, so callers check the pointer themselves before using it.
ComPtr<CFileAsyncReader> Open(const fs::path& file, FileAsyncReaderOptions options = {}) {
    ComPtr<CFileAsyncReader> reader;
    EXPECT_EQ(CFileAsyncReader::Create(file, reader, options), S_OK) << file;
    return reader;
}

// Starting at -1, which is no valid length, makes an output that Length left unwritten differ even
// from the expected 0 of an empty file.
struct Lengths {
    LONGLONG total = -1;
    LONGLONG available = -1;
};

Lengths LengthOf(CFileAsyncReader* reader) {
    Lengths lengths;
    EXPECT_EQ(reader->Length(&lengths.total, &lengths.available), S_OK);
    return lengths;
}

// Reads and compares with the pattern; `delivered` bytes are expected to match.
::testing::AssertionResult ReadsPattern(CFileAsyncReader* reader, LONGLONG position, LONG length,
                                        HRESULT expectedResult, LONGLONG delivered) {
    // One extra byte behind the requested length acts as a guard: for a request of 20 bytes,
    // buffer[20] must still be 0xEE afterwards.
    std::vector<BYTE> buffer(static_cast<std::size_t>(length) + 1, 0xEE);
    const HRESULT hr = reader->SyncRead(position, length, buffer.data());
    if (hr != expectedResult) {
        return ::testing::AssertionFailure() << "result " << hr << " at " << position;
    }
    // Only the delivered bytes are compared. When 10 of 20 are expected, the first 10 must match
    // and the other 10 are left unjudged; with 0 delivered the comparison passes trivially.
    const auto expected = PatternBytes(static_cast<std::size_t>(delivered), position);
    if (!std::equal(expected.begin(), expected.end(), buffer.begin())) {
        return ::testing::AssertionFailure() << "wrong bytes at " << position;
    }
    if (buffer[static_cast<std::size_t>(length)] != 0xEE) {
        return ::testing::AssertionFailure() << "wrote past the buffer at " << position;
    }
    return ::testing::AssertionSuccess();
}

class FileAsyncReaderTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with an empty
    // directory path.
    void SetUp() override { ASSERT_TRUE(dir.Valid()); }

    // A file of `size` pattern bytes, opened with the test's window.
    ComPtr<CFileAsyncReader> PatternReader(const char* name, LONGLONG size) {
        const fs::path file = dir.File(name);
        WritePattern(file, 0, size);
        return Open(file, Options({}, window));
    }

    // Each test gets its own fixture object and so its own directory. Readers are locals of the
    // test body and are released before this member removes the files.
    TempDir dir;
    // Two alignment units, so window moves are cheap to provoke.
    const LONGLONG window = 2 * CFileAsyncReader::WindowAlignment();
};

// The block size of the splitter's reads.
constexpr LONG kChunk = 2048;

TEST_F(FileAsyncReaderTest, ReadsAtManyOffsetsEqualTheFileBytes) {
    // The odd tail of 12345 bytes makes the last window a partial one.
    const LONGLONG size = 5 * window + 12345;
    const auto reader = PatternReader("many.bin", size);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->WindowBytes(), window);

    struct Case {
        LONGLONG position;
        LONGLONG length;
    };
    // The rows run in this order on one reader, so each starts from the window the previous rows
    // left behind. Reordering them changes which moves are exercised.
    std::vector<Case> cases = {
        {0, 1},
        {0, 2048},
        {window - 1, 2},                // straddles the first window's end
        {window - 1000, 2048},          // ditto, reader-sized
        {window, 1},                    // first byte of the second window
        {2 * window - 10, window + 20}, // longer than a window, crosses two ends
        {3 * window + 5, 100},          // then backwards, a window at a time
        {window + 7, 100},
        {window + 6, 1},
        {7, 100},
        {size - 1, 1},
        {0, size}, // the whole file in one request
    };
    std::uint64_t state = 12345; // a fixed sequence of further offsets and lengths
    for (int i = 0; i < 300; ++i) {
        // Unsigned arithmetic wraps by definition, so the sequence is the same on every run. The
        // low bits of such a generator repeat quickly, hence the shifts before the remainders.
        state = state * 6364136223846793005u + 1442695040888963407u;
        const auto position =
            static_cast<LONGLONG>((state >> 20) % static_cast<std::uint64_t>(size));
        const auto length = static_cast<LONGLONG>((state >> 8) % 5000) + 1;
        // The position is below size, so the clipped length is at least 1 and the read never
        // crosses the end: at size - 1 any length becomes 1. That is why every row can expect
        // S_OK.
        cases.push_back({position, std::min(length, size - position)});
    }
    for (const Case& c : cases) {
        // The row number comes from the element's address, which works only because c is a
        // reference into the vector.
        SCOPED_TRACE(::testing::Message() << "row " << &c - &cases[0]);
        EXPECT_TRUE(
            ReadsPattern(reader.Get(), c.position, static_cast<LONG>(c.length), S_OK, c.length));
    }
    EXPECT_LE(reader->PeakMappedBytes(), kMaxWindows * window);
}

TEST_F(FileAsyncReaderTest, ReadsBeyondTheEndDeliverWhatExists) {
    const fs::path file = dir.File("end.bin");
    const LONGLONG size = 3000;
    WritePattern(file, 0, size);
    const auto reader = Open(file);
    ASSERT_TRUE(reader);
    const Lengths lengths = LengthOf(reader.Get());
    EXPECT_EQ(lengths.total, size);
    EXPECT_EQ(lengths.available, size);

    // The request covers 2990 to 3010 in a file of 3000 bytes, so 10 bytes arrive and S_FALSE
    // marks the read as short.
    EXPECT_TRUE(ReadsPattern(reader.Get(), size - 10, 20, S_FALSE, 10));
    EXPECT_TRUE(ReadsPattern(reader.Get(), size, 1, S_FALSE, 0));
    EXPECT_TRUE(ReadsPattern(reader.Get(), size + 100, 5, S_FALSE, 0));
    // Position plus length exceeds the largest LONGLONG here, so an end computed by plain addition
    // would overflow instead of lying beyond the file.
    EXPECT_TRUE(ReadsPattern(reader.Get(), 0x7FFFFFFFFFFFFFF0, 0x100, S_FALSE, 0));
    EXPECT_TRUE(ReadsPattern(reader.Get(), 10, 0, S_OK, 0));

    // Bad arguments are errors, unlike the short reads above, which still count as success codes.
    BYTE byte = 0;
    EXPECT_EQ(reader->SyncRead(0, 1, nullptr), E_POINTER);
    EXPECT_EQ(reader->SyncRead(-1, 1, &byte), E_INVALIDARG);
    EXPECT_EQ(reader->SyncRead(0, -1, &byte), E_INVALIDARG);
    LONGLONG available = 0;
    EXPECT_EQ(reader->Length(nullptr, &available), E_POINTER);
}

TEST_F(FileAsyncReaderTest, EmptyFileHasNothingToMap) {
    const fs::path file = dir.File("empty.bin");
    // Writing no bytes still creates the file, which Open needs.
    WriteAt(file, 0, {});
    const auto reader = Open(file);
    ASSERT_TRUE(reader);
    const Lengths lengths = LengthOf(reader.Get());
    EXPECT_EQ(lengths.total, 0);
    EXPECT_EQ(lengths.available, 0);
    EXPECT_TRUE(ReadsPattern(reader.Get(), 0, 1, S_FALSE, 0));
    EXPECT_EQ(reader->RemapCount(), 0u);
}

// Reading a file many windows long, 2048 bytes at a time, maps one window after another,
// each from the second on prepared ahead of the reading, and never more than three windows'
// bytes at once.
TEST_F(FileAsyncReaderTest, SequentialReadMapsEachWindowAhead) {
    // Ten full windows and 1000 bytes make eleven windows; taking away the first two, which are
    // mapped on demand, leaves the nine prefetched ones expected below.
    const LONGLONG size = 10 * window + 1000;
    const auto reader = PatternReader("sequential.bin", size);
    ASSERT_TRUE(reader);
    ULONG reads = 0;
    for (LONGLONG position = 0; position < size; position += kChunk) {
        const LONGLONG delivered = std::min<LONGLONG>(kChunk, size - position);
        // The request stays a full chunk even near the end, so one that runs past the last byte
        // must return S_FALSE with the remainder.
        ASSERT_TRUE(ReadsPattern(reader.Get(), position, kChunk,
                                 delivered == kChunk ? S_OK : S_FALSE, delivered));
        ++reads;
        ASSERT_LE(reader->MappedBytes(), kMaxWindows * window);
    }
    EXPECT_EQ(reader->SyncReadCount(), reads);
    EXPECT_EQ(reader->RemapCount(), 11u) << "one mapping per window of the file";
    // The first two are mapped where the reading needs them: only the move from the first
    // window to the second shows that the reading streams.
    EXPECT_EQ(reader->PrefetchedCount(), 9u);
    EXPECT_LE(reader->PeakMappedBytes(), kMaxWindows * window);
}

// A search probes far from where the reading goes on and comes back: the probes are read
// without moving the window; reading on where a probe ended moves the window there.
TEST_F(FileAsyncReaderTest, ProbesAwayFromTheWindowLeaveItInPlace) {
    const LONGLONG size = 8 * window;
    const auto reader = PatternReader("probes.bin", size);
    ASSERT_TRUE(reader);
    // This read maps the window at offset 0, the single mapping that must survive all the probes.
    ASSERT_TRUE(ReadsPattern(reader.Get(), 0, kChunk, S_OK, kChunk));
    for (LONGLONG probe : {5 * window + 3, 3 * window, size - 10}) {
        SCOPED_TRACE(::testing::Message() << probe);
        const LONGLONG delivered = std::min<LONGLONG>(kChunk, size - probe);
        ASSERT_TRUE(ReadsPattern(reader.Get(), probe, kChunk, delivered == kChunk ? S_OK : S_FALSE,
                                 delivered));
        // Coming back to offset 100 is served from the mapped window, so it adds neither a mapping
        // nor a direct read. It also separates the probes, so that none continues another.
        ASSERT_TRUE(ReadsPattern(reader.Get(), 100, kChunk, S_OK, kChunk)) << "back in the window";
    }
    EXPECT_EQ(reader->RemapCount(), 1u);
    EXPECT_EQ(reader->DirectReadCount(), 3u);

    // The first read after the jump is still a direct one, the fourth. The second begins exactly
    // where it ended, which moves the window and raises the mappings to two.
    ASSERT_TRUE(ReadsPattern(reader.Get(), 6 * window, kChunk, S_OK, kChunk));
    ASSERT_TRUE(ReadsPattern(reader.Get(), 6 * window + kChunk, kChunk, S_OK, kChunk));
    EXPECT_EQ(reader->RemapCount(), 2u);
    EXPECT_EQ(reader->DirectReadCount(), 4u);
    EXPECT_EQ(reader->PrefetchedCount(), 0u) << "a jump does not start a read-ahead";
    EXPECT_LE(reader->PeakMappedBytes(), kMaxWindows * window);
}

// A resynchronising scan reads a little, probes far ahead, and comes back: its second step
// reads 64 KiB into the scan buffer, which serves the steps after it; the window stays.
TEST_F(FileAsyncReaderTest, AScanBetweenFarProbesIsServedFromTheScanBuffer) {
    const LONGLONG size = 8 * window;
    const auto reader = PatternReader("scan.bin", size);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(ReadsPattern(reader.Get(), 0, kChunk, S_OK, kChunk));
    const LONGLONG scan = 5 * window + 3;
    // All four lie outside the first window, so each costs a direct read, and together they
    // interrupt the scan after every step.
    const LONGLONG probes[] = {2 * window + 7, 7 * window, 3 * window + 1, window + 9};
    for (int step = 0; step < 4; ++step) {
        // Step 0 is read directly as a lone probe. Step 1 continues it and fills the buffer from
        // scan + 2048, which covers steps 2 and 3, so the scan costs two direct reads and the
        // probes four.
        ASSERT_TRUE(ReadsPattern(reader.Get(), scan + step * kChunk, kChunk, S_OK, kChunk));
        ASSERT_TRUE(ReadsPattern(reader.Get(), probes[step], 15, S_OK, 15));
    }
    EXPECT_EQ(reader->RemapCount(), 1u);
    EXPECT_EQ(reader->DirectReadCount(), 6u) << "two scan steps and the four probes";
}

// The default window on a file more than twice its size (sparse: cheap to make).
TEST_F(FileAsyncReaderTest, DefaultWindowOverALargeFile) {
    const fs::path file = dir.File("large.bin");
    const LONGLONG window4 = 4 * MiB;
    // 11 MiB in all: windows of 4, 4 and 3 MiB, hence three mappings. It is also a whole number of
    // MiB, so each of the eleven reads below is full and returns S_OK.
    const LONGLONG size = 2 * window4 + 3 * MiB;
    // resize_file works on an existing file only, so an empty one is made first.
    WriteAt(file, 0, {});
    fs::resize_file(file, static_cast<std::uintmax_t>(size));
    // Six bytes starting three before a window's end put half of the mark on either side of the
    // boundary, where a wrong join between windows would show.
    for (LONGLONG mark : {LONGLONG{0}, window4 - 3, 2 * window4 - 3, size - 6}) {
        WritePattern(file, mark, mark + 6);
    }
    const auto reader = Open(file);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->WindowBytes(), window4);

    std::vector<BYTE> chunk(static_cast<std::size_t>(MiB));
    std::vector<BYTE> whole;
    for (LONGLONG position = 0; position < size; position += MiB) {
        ASSERT_EQ(reader->SyncRead(position, static_cast<LONG>(MiB), chunk.data()), S_OK);
        whole.insert(whole.end(), chunk.begin(), chunk.end());
        ASSERT_LE(reader->MappedBytes(), kMaxWindows * window4);
    }
    EXPECT_EQ(reader->RemapCount(), 3u);
    EXPECT_LE(reader->PeakMappedBytes(), kMaxWindows * window4);
    for (LONGLONG mark : {LONGLONG{0}, window4 - 3, 2 * window4 - 3, size - 6}) {
        SCOPED_TRACE(::testing::Message() << mark);
        const auto expected = PatternBytes(6, static_cast<std::size_t>(mark));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), whole.begin() + mark)) << mark;
    }
    EXPECT_EQ(whole[static_cast<std::size_t>(window4 + 100)], 0) << "the holes read as zeros";
    EXPECT_TRUE(ReadsPattern(reader.Get(), window4 - 3, 6, S_OK, 6))
        << "straddles back over a move";
}

TEST_F(FileAsyncReaderTest, GrowingFileReportsItsFinalSizeUntilComplete) {
    const fs::path file = dir.File("growing.bin");
    const LONGLONG finalSize = 3 * window + 100;
    // The first part stops halfway through a window, so the reader must later serve bytes of that
    // same window which did not exist when it was first read.
    const LONGLONG firstPart = window / 2 + 10; // ends inside the first window
    WritePattern(file, 0, firstPart);
    const auto reader = Open(file, Options(finalSize, window));
    ASSERT_TRUE(reader);

    // The total is the promised size while available follows the bytes on disk, so the two differ
    // until the last part is written.
    Lengths lengths = LengthOf(reader.Get());
    EXPECT_EQ(lengths.total, finalSize);
    EXPECT_EQ(lengths.available, firstPart);
    EXPECT_TRUE(ReadsPattern(reader.Get(), firstPart - 100, 200, S_FALSE, 100))
        << "what exists, without waiting";

    const LONGLONG secondPart = 2 * window + 50; // the first window was mapped short
    WritePattern(file, firstPart, secondPart);
    lengths = LengthOf(reader.Get());
    EXPECT_EQ(lengths.total, finalSize);
    EXPECT_EQ(lengths.available, secondPart);
    EXPECT_TRUE(ReadsPattern(reader.Get(), firstPart - 100, 200, S_OK, 200));
    // One request spans two whole windows and 50 bytes of the third, all of it written after or
    // across the first mapping.
    EXPECT_TRUE(ReadsPattern(reader.Get(), 0, static_cast<LONG>(secondPart), S_OK, secondPart));

    // No Length call comes between this write and the next read; adding one would hide whether
    // SyncRead looks at the size itself.
    WritePattern(file, secondPart, finalSize);
    // SyncRead itself notices bytes written since the last Length.
    EXPECT_TRUE(ReadsPattern(reader.Get(), secondPart - 10, 60, S_OK, 60));
    lengths = LengthOf(reader.Get());
    EXPECT_EQ(lengths.total, finalSize);
    EXPECT_EQ(lengths.available, finalSize);

    // Taken after Length has seen the final size. Even the read that comes up short by 10 bytes
    // must not cause another size check, since the file can no longer grow.
    const ULONG checks = reader->SizeCheckCount();
    LengthOf(reader.Get());
    EXPECT_TRUE(ReadsPattern(reader.Get(), finalSize - 10, 20, S_FALSE, 10));
    EXPECT_EQ(reader->SizeCheckCount(), checks) << "a complete file is not looked at again";
}

TEST_F(FileAsyncReaderTest, FileAtOrBeyondItsExpectedSizeIsCompleteAtOnce) {
    const fs::path file = dir.File("complete.bin");
    WritePattern(file, 0, 5000);
    // The rows are no expectation, the exact size, one that is too small, and zero. In each the
    // real 5000 bytes win, and the short read at the end triggers no size check.
    for (const std::optional<LONGLONG> expected :
         {std::optional<LONGLONG>{}, std::optional<LONGLONG>{5000}, std::optional<LONGLONG>{4000},
          std::optional<LONGLONG>{0}}) {
        const auto reader = Open(file, Options(expected));
        ASSERT_TRUE(reader);
        const Lengths lengths = LengthOf(reader.Get());
        EXPECT_EQ(lengths.total, 5000);
        EXPECT_EQ(lengths.available, 5000);
        EXPECT_TRUE(ReadsPattern(reader.Get(), 4990, 20, S_FALSE, 10));
        EXPECT_EQ(reader->SizeCheckCount(), 0u);
    }
}

TEST_F(FileAsyncReaderTest, OpenFailuresSayWhy) {
    const fs::path regular = dir.File("regular.bin");
    WritePattern(regular, 0, 10);
    const fs::path fifo = dir.File("fifo");
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
    // Create that waited would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        fs::path path;
        FileAsyncReaderOptions options;
        HRESULT expected;
    };
    // A missing file and a missing directory give the same code, while a regular file used as a
    // directory gives the path error. The last row asks for 2048 MiB, which is 2147483648 bytes,
    // one more than a LONG can hold.
    const Case cases[] = {
        {dir.File("missing.bin"), {}, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {dir.File("missing") / "x.bin", {}, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {regular / "x.bin", {}, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
        {dir.File(""), {}, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)}, // a directory
        {fifo, {}, E_INVALIDARG},
        {regular, Options(-1), E_INVALIDARG},
        {regular, Options({}, 0), E_INVALIDARG},
        {regular, Options({}, 2048 * MiB), E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.path);
        // A new pointer for each row, so the check that it stays empty cannot be affected by an
        // earlier row.
        ComPtr<CFileAsyncReader> reader;
        EXPECT_EQ(CFileAsyncReader::Create(c.path, reader, c.options), c.expected) << c.path;
        EXPECT_FALSE(reader);
    }
}

TEST_F(FileAsyncReaderTest, ConcurrentReadsWhileTheFileGrows) {
    const fs::path file = dir.File("concurrent.bin");
    const LONGLONG finalSize = 6 * window;
    const LONGLONG step = window / 3;
    // The first piece must exist before the threads start, because they take a remainder by the
    // available size, which would otherwise be zero.
    WritePattern(file, 0, step);
    const auto reader = Open(file, Options(finalSize, window));
    ASSERT_TRUE(reader);

    std::atomic<bool> writing{true};
    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            // A different seed for each thread gives each its own sequence of offsets.
            std::uint64_t state = 777 + r;
            std::vector<BYTE> buffer;
            // Each thread makes at least 400 rounds and continues while the file is being written,
            // so reads overlap the growth however fast the writer is.
            for (int i = 0; i < 400 || writing; ++i) {
                LONGLONG total = 0;
                LONGLONG available = 0;
                if (reader->Length(&total, &available) != S_OK || total != finalSize) {
                    ++failures;
                    return;
                }
                state = state * 6364136223846793005u + 1442695040888963407u;
                const auto position =
                    static_cast<LONGLONG>((state >> 20) % static_cast<std::uint64_t>(available));
                // The length is cut to what Length just reported. Available bytes do not shrink,
                // so S_OK is the only acceptable result even while the file grows.
                const LONGLONG length = std::min<LONGLONG>(
                    static_cast<LONGLONG>((state >> 8) % 9000) + 1, available - position);
                buffer.assign(static_cast<std::size_t>(length), 0);
                const auto expected =
                    PatternBytes(buffer.size(), static_cast<std::size_t>(position));
                if (reader->SyncRead(position, static_cast<LONG>(length), buffer.data()) != S_OK ||
                    buffer != expected) {
                    ++failures;
                }
            }
        });
    }
    // window / 3 rounds down, so a short piece may be left at the end; the minimum keeps the last
    // write from passing finalSize.
    for (LONGLONG written = step; written < finalSize; written += step) {
        WritePattern(file, written, std::min(written + step, finalSize));
    }
    // Must be cleared before the joins, since the readers loop for as long as it is set.
    writing = false;
    for (auto& t : readers) {
        t.join();
    }
    // The threads only count failures; the verdict is given here once all have finished.
    EXPECT_EQ(failures.load(), 0);
    const Lengths lengths = LengthOf(reader.Get());
    EXPECT_EQ(lengths.available, finalSize);
    EXPECT_LE(reader->PeakMappedBytes(), kMaxWindows * window);
}

TEST_F(FileAsyncReaderTest, AnswersAsAnAsyncReaderOnly) {
    const fs::path file = dir.File("qi.bin");
    WritePattern(file, 0, 10);
    const auto reader = Open(file);
    ASSERT_TRUE(reader);
    ComPtr<IAsyncReader> asyncReader;
    EXPECT_EQ(reader.As(IID_IAsyncReader, asyncReader), S_OK);
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(reader.As(IID_IUnknown, unknown), S_OK);
    ComPtr<IUnknown> other;
    EXPECT_EQ(reader.As(IID_IClassFactory, other), E_NOINTERFACE);
    // A non-null start value proves that the refused call really clears its output.
    IMemAllocator* allocator = reinterpret_cast<IMemAllocator*>(1);
    EXPECT_EQ(asyncReader->RequestAllocator(nullptr, nullptr, &allocator), E_NOTIMPL);
    EXPECT_EQ(allocator, nullptr);
}

} // namespace
