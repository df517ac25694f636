// A file whose header announces a stream it never carries: discovery's search for it stops
// at its bound in bytes or tag time, whole or still arriving.
#include "flv/flv_format.h"
#include "tests/robustness/splitter_session.h"
#include "tests/support/flv_builder.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace robustness {
namespace {

using flvtest::Bytes;
namespace amf = flvtest::amf;

constexpr std::uint32_t kVideoStepMs = 40;
constexpr LONGLONG kRecordBytes = 25; // PreviousTagSize, tag header, a 10-byte VP6 key frame

// 2000 s of VP6 key frames (about 1.2 MB) under a header that announces audio too; the
// duration is in the metadata, so no tail scan runs: only the last record is read, to see
// that the file's end agrees with it.
Bytes VideoOnlyClaimingAudio() {
    const Bytes vp6Key = {0, 0, 0, 0, 0, 15, 20, 0, 0, 0};
    flvtest::FlvBuilder b;
    b.Script("onMetaData", {{"duration", amf::Number(2000)}});
    for (std::uint32_t t = 0; t < 2000 * 1000; t += kVideoStepMs) {
        b.Video(t, kFlvFrameKey, kFlvCodecVp6, vp6Key);
    }
    return b.Build();
}

TEST(LateStreamBoundTest, AFileThatLiesCostsAtMostTheBound) {
    struct Case {
        const char* name;
        DWORD searchMs;
        LONGLONG searchBytes;
    };
    const Case cases[] = {
        {"byte bound", 100'000'000, 64 * 1024},
        {"time bound", 20'000, kFlvLateStreamSearchBytes},
    };
    const Bytes file = VideoOnlyClaimingAudio();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ComPtr<CMemoryAsyncReader> reader = CMemoryAsyncReader::Create(file);
        SessionSettings settings;
        settings.lateStreamSearchMs = c.searchMs;
        settings.lateStreamSearchBytes = c.searchBytes;
        SplitterSession session;
        ASSERT_EQ(session.Connect(reader, settings), S_OK);
        EXPECT_EQ(session.SinkCount(), 1u);
        // Discovery reads the file through a cache of fixed blocks, one read per block, and
        // at most two blocks for the last record.
        const LONGLONG examined =
            std::min<LONGLONG>(c.searchBytes, kRecordBytes * c.searchMs / kVideoStepMs);
        const LONGLONG reads = reader->SyncReadCount();
        EXPECT_LE(reads, examined / kFlvReaderCacheSize + 4 + 2);
        EXPECT_GE(reads, examined / kFlvReaderCacheSize / 2);
    }
}

TEST(LateStreamBoundTest, AGrowingFileIsNotWaitedForBeyondTheBound) {
    constexpr LONGLONG kBound = 64 * 1024;
    constexpr LONGLONG kStep = 4096;
    const ComPtr<CMemoryAsyncReader> reader = CMemoryAsyncReader::Create(VideoOnlyClaimingAudio());
    reader->SetAvailable(kStep);
    std::atomic<bool> connected{false};
    std::atomic<bool> waitedBeyond{false};
    // Reveals the file a step each time the splitter asks for its length, up to a little
    // past the bound, then no more until the connection is over.
    std::thread writer([&] {
        for (LONGLONG shown = kStep; shown < kBound + kStep && !connected; shown += kStep) {
            const ULONG asked = reader->LengthCount();
            if (!WaitUntil([&] { return connected || reader->LengthCount() != asked; })) {
                break;
            }
            reader->SetAvailable(shown + kStep);
        }
        if (!WaitUntil([&] { return connected.load(); })) {
            waitedBeyond = true;
            reader->SetAvailable(reader->Size()); // lets the connection end
        }
    });
    SessionSettings settings;
    settings.stallLimitMs = 10 * 60 * 1000; // a wait for data beyond the bound would hang
    settings.lateStreamSearchMs = 100'000'000;
    settings.lateStreamSearchBytes = kBound;
    SplitterSession session;
    const HRESULT hr = session.Connect(reader, settings);
    connected = true;
    writer.join();
    EXPECT_EQ(hr, S_OK);
    EXPECT_FALSE(waitedBeyond);
    EXPECT_EQ(session.SinkCount(), 1u);
}

} // namespace
} // namespace robustness
