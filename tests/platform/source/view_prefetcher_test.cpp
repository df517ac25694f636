// The view prefetcher: only the last prepared range is handed out, retired views are unmapped.
#include "platform/source/view_prefetcher.h"
#include "tests/platform/source/test_bytes.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platformtest::PatternBytes;

constexpr LONGLONG kPart = 256 * 1024;
constexpr LONGLONG kFileBytes = 4 * kPart;

class ViewPrefetcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = fs::temp_directory_path() /
               ("vt_prefetch_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        const std::vector<BYTE> bytes = PatternBytes(static_cast<std::size_t>(kFileBytes));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        ASSERT_EQ(file.Open(path), S_OK);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove(path, ignored);
    }

    static bool HoldsFileBytes(const CFileView& view, LONGLONG offset, LONGLONG size) {
        const std::vector<BYTE> expected =
            PatternBytes(static_cast<std::size_t>(size), static_cast<std::size_t>(offset));
        return view.Data() && view.Offset() == offset && view.Size() == size &&
               std::equal(expected.begin(), expected.end(), view.Data());
    }

    fs::path path;
    CMappedFile file;
};

// Only the range asked for last is handed out; asking for another range does not wait.
TEST_F(ViewPrefetcherTest, HandsOutTheLastPreparedRangeOnly) {
    CViewPrefetcher prefetcher(file);
    CFileView view;
    EXPECT_FALSE(prefetcher.Take(0, kPart, view)) << "nothing prepared";

    prefetcher.Prepare(kPart, kPart);
    prefetcher.Prepare(2 * kPart, kPart); // supersedes the first
    EXPECT_FALSE(prefetcher.Take(kPart, kPart, view));
    EXPECT_FALSE(prefetcher.Take(2 * kPart, kPart / 2, view)) << "same offset, other size";
    ASSERT_TRUE(prefetcher.Take(2 * kPart, kPart, view));
    EXPECT_TRUE(HoldsFileBytes(view, 2 * kPart, kPart));
    EXPECT_FALSE(prefetcher.Take(2 * kPart, kPart, view)) << "taken once";
    EXPECT_TRUE(WaitUntil([&] { return prefetcher.MappedBytes() == 0; }));
}

// Retired views are unmapped on the prefetcher's thread; what is still pending when it goes
// is unmapped by its destructor (the leak checkers of the sanitizer builds would see it).
TEST_F(ViewPrefetcherTest, RetiredViewsAreUnmappedAndNothingOutlivesIt) {
    auto prefetcher = std::make_unique<CViewPrefetcher>(file);
    prefetcher->Prepare(3 * kPart, kPart); // starts the thread
    for (LONGLONG offset = 0; offset < kFileBytes; offset += kPart) {
        CFileView view;
        ASSERT_EQ(file.Map(offset, kPart, view), S_OK);
        prefetcher->Retire(std::move(view));
        EXPECT_FALSE(view.Data());
    }
    CFileView prepared;
    ASSERT_TRUE(prefetcher->Take(3 * kPart, kPart, prepared));
    EXPECT_TRUE(WaitUntil([&] { return prefetcher->MappedBytes() == 0; }));

    prefetcher->Prepare(0, kPart);
    CFileView last;
    ASSERT_EQ(file.Map(kPart, kPart, last), S_OK);
    prefetcher->Retire(std::move(last));
    prefetcher.reset();
}

} // namespace
