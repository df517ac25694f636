// The AMF0 reader over a byte source: values in sequence, cut files, late bytes, failing sources.
#include "amf/amf_file.h"

#include "amf_test_support.h"
#include "platform/source/memory_async_reader.h"
#include "reader/base_splitter_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace {

constexpr int kCacheSize = 2048;

// Each Open replaces both the source and the reader, so one test can go through several cuts of
// the same script.
class AmfFileTest : public testing::Test {
protected:
    // `available` < size: the file is still arriving.
    void Open(const Bytes& bytes, std::size_t available = SIZE_MAX) {
        source = CMemoryAsyncReader::Create(bytes);
        if (available < bytes.size()) {
            source->SetAvailable(static_cast<LONGLONG>(available));
        }
        HRESULT hr = E_FAIL;
        file = std::make_unique<CBaseSplitterFile>(source.Get(), hr, kCacheSize);
        ASSERT_EQ(hr, S_OK);
    }
    // Takes ownership of the value read and returns its dump. "null" is an AMF null that was read,
    // while "<null>" means that no value came back.
    std::string ReadNext() {
        const AmfValuePtr value(AmfReadFromFile(file.get()));
        return Dump(value.get());
    }

    // Declared before the reader, so that at the end of a test the reader is destroyed first.
    ComPtr<CMemoryAsyncReader> source;
    std::unique_ptr<CBaseSplitterFile> file;
};

const Bytes kName = String("onMetaData");
// Ends right after the first complete property, so the cuts below can be counted from its size.
const Bytes kHead = kName + EcmaArrayOf(2) + Name("duration") + Number(12.5);
const Bytes kScript = kHead + Name("width") + Number(640) + ObjectEnd();

TEST_F(AmfFileTest, ReadsValuesOneAfterAnother) {
    Open(kScript + Null());
    EXPECT_EQ(ReadNext(), R"("onMetaData")");
    // The string takes 1 marker byte, 2 length bytes and 10 characters, so the position must be
    // 13: the read has not moved into the array.
    EXPECT_EQ(file->GetPos(), static_cast<LONGLONG>(kName.size()));
    EXPECT_EQ(ReadNext(), "ecma{duration:12.5,width:640}");
    EXPECT_EQ(ReadNext(), "null");
    EXPECT_EQ(ReadNext(), "<null>") << "nothing after the end";
}

TEST_F(AmfFileTest, FileEndingInsideAnObjectStopsWithoutInventingBytes) {
    struct Cut {
        std::size_t size;
        const char* dump;
    };
    // A cut value ends the array but keeps the earlier properties, whereas a cut name fails the
    // whole array. The first cut leaves the number's marker and 3 of its 8 bytes; the second
    // leaves the name's length and one letter.
    const Cut cuts[] = {
        {kHead.size() + Name("width").size() + 4, "ecma{duration:12.5}"}, // in a value
        {kHead.size() + 3, "<null>"},                                     // in a name
        // The missing object-end marker ends the array as the marker itself would.
        {kScript.size() - 1, "ecma{duration:12.5,width:640}"},
    };
    for (const Cut& cut : cuts) {
        Open(Bytes(kScript.begin(), kScript.begin() + static_cast<std::ptrdiff_t>(cut.size)));
        EXPECT_EQ(ReadNext(), R"("onMetaData")");
        EXPECT_EQ(ReadNext(), cut.dump) << "cut at " << cut.size;
        EXPECT_EQ(ReadNext(), "<null>");
    }
}

TEST_F(AmfFileTest, BytesNotYetArrivedAreNotRead) {
    // The same cut as in a value above, but here the file has its full size and only the arrival
    // of the bytes is limited.
    Open(kScript, kHead.size() + Name("width").size() + 4);
    EXPECT_EQ(ReadNext(), R"("onMetaData")");
    EXPECT_EQ(ReadNext(), "ecma{duration:12.5}");

    source->SetAvailable(source->Size());
    // The short read has already moved past the array's start, and reading does not resume inside
    // a value, so the array is read again from its marker.
    file->Seek(static_cast<LONGLONG>(kName.size()));
    EXPECT_EQ(ReadNext(), "ecma{duration:12.5,width:640}");
}

TEST_F(AmfFileTest, FailingSourceFailsTheRead) {
    Open(kScript);
    source->FailSyncRead(E_FAIL);
    EXPECT_EQ(ReadNext(), "<null>");
}

TEST(AmfFileCallbackTest, NullReaderDeliversNothing) {
    BYTE byte = 0;
    EXPECT_EQ(AmfFileReadCallback(&byte, 1, nullptr), 0);
    EXPECT_EQ(AmfReadFromFile(nullptr), nullptr);
}

} // namespace
