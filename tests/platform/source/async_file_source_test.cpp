// The async file source filter: subtype, pulling reads, growing files and wide names.
#include "platform/graph/filter_graph.h"
#include "platform/sdk/com_memory.h"
#include "platform/sdk/media_guids.h"
#include "platform/source/async_file_source.h"
#include "tests/platform/graph/graph_test_filters.h"
#include "tests/platform/source/test_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using graphtest::PullFilter;
using graphtest::TempDir;
using graphtest::WideName;
using platformtest::PatternBytes;
using WideString = std::basic_string<WCHAR>;

const std::vector<BYTE> kFlvHeadBytes = {0x46, 0x4C, 0x56, 0x01, 0x05, 0x00, 0x00, 0x00, 0x09};

// Returns a counted reference that the caller's ComPtr releases. The check is an EXPECT because an
// ASSERT cannot be used in a function that returns a value.
ComPtr<IPin> OutputPin(CAsyncFileSource& source) {
    ComPtr<IPin> pin;
    EXPECT_EQ(source.FindPin(WIDE("Output"), pin.Receive()), S_OK);
    return pin;
}

// GetCurFile hands over both the name and the contents of the type, so the helper frees them. The
// subtype is copied out before FreeMediaType clears up the structure it sits in.
GUID OfferedSubtype(CAsyncFileSource& source) {
    LPOLESTR name = nullptr;
    AM_MEDIA_TYPE type{};
    EXPECT_EQ(source.GetCurFile(&name, &type), S_OK);
    CoTaskMemFree(name);
    EXPECT_TRUE(IsEqualGUID(type.majortype, MEDIATYPE_Stream));
    const GUID subtype = type.subtype;
    FreeMediaType(type);
    return subtype;
}

class AsyncFileSourceTest : public graphtest::LeakCheckedTest {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.Path().empty());
        ASSERT_EQ(CAsyncFileSource::Create(source), S_OK);
    }

    // The pull filter connected to the source's pin.
    ComPtr<PullFilter> ConnectPull() {
        auto pull = PullFilter::Create();
        EXPECT_EQ(OutputPin(*source.Get())->Connect(&pull->In(), nullptr), S_OK);
        return pull;
    }

    // Each pin keeps its own record of the connection, so both have to be told; with only one
    // disconnected the other would still count as connected.
    void Disconnect(PullFilter& pull) {
        pull.In().Disconnect();
        OutputPin(*source.Get())->Disconnect();
    }

    TempDir dir;
    ComPtr<CAsyncFileSource> source;
};

TEST_F(AsyncFileSourceTest, SubtypeComesFromTheGivenTypeOrTheFlvSignature) {
    const GUID given = kSubtypeAvc1;
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        // Null means that Load gets no type at all; a pointer to GUID_NULL means that it gets a
        // type whose subtype says nothing. Both lead to sniffing.
        const GUID* loadSubtype; // the subtype of the type given to Load, if any
        GUID expected;
    };
    // The signature has to match in full: with 0x02 as the fourth byte, or with only three bytes
    // in the file, the subtype stays GUID_NULL and the load still succeeds. A subtype given by the
    // caller overrides the contents.
    const std::vector<Case> cases = {
        {"FLV signature", kFlvHeadBytes, nullptr, kSubtypeFlvStream},
        {"other version", {0x46, 0x4C, 0x56, 0x02, 0x05}, nullptr, GUID_NULL},
        {"shorter than the signature", {0x46, 0x4C, 0x56}, nullptr, GUID_NULL},
        {"empty file", {}, nullptr, GUID_NULL},
        {"given subtype wins", kFlvHeadBytes, &given, kSubtypeAvc1},
        {"GUID_NULL given: sniffed", kFlvHeadBytes, &GUID_NULL, kSubtypeFlvStream},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const auto file = dir.Write("case" + std::to_string(i), c.bytes);
        CMediaType type(MEDIATYPE_Stream);
        if (c.loadSubtype) {
            type.SetSubtype(c.loadSubtype);
        }
        // One source loads all the files in turn, which is allowed because its pin is not
        // connected; a subtype left over from the previous case would show up here.
        ASSERT_EQ(source->Load(WideName(file).c_str(), c.loadSubtype ? &type : nullptr), S_OK)
            << c.what;
        EXPECT_TRUE(IsEqualGUID(OfferedSubtype(*source.Get()), c.expected)) << c.what;
    }
}

TEST_F(AsyncFileSourceTest, PullingPeerReadsTheFileThroughThePin) {
    const std::vector<BYTE> bytes = PatternBytes(100'000);
    const auto file = dir.Write("stream.bin", bytes);
    ASSERT_EQ(source->Load(WideName(file).c_str(), nullptr), S_OK);

    // The peer has no IMemInputPin: the pin needs no allocator.
    auto pull = ConnectPull();
    ASSERT_TRUE(pull->In().reader);
    IAsyncReader& reader = *pull->In().reader.Get();

    AM_MEDIA_TYPE connected{};
    ASSERT_EQ(pull->In().ConnectionMediaType(&connected), S_OK);
    EXPECT_TRUE(IsEqualGUID(connected.majortype, MEDIATYPE_Stream));
    FreeMediaType(connected);

    LONGLONG total = 0;
    LONGLONG available = 0;
    ASSERT_EQ(reader.Length(&total, &available), S_OK);
    EXPECT_EQ(total, 100'000);
    EXPECT_EQ(available, 100'000);

    std::vector<BYTE> chunk(2048);
    // The last position is 100,000 - 2,048 = 97,952, so that read ends exactly at the end of the
    // file and must still be complete.
    for (LONGLONG position : {0LL, 2048LL, 65'000LL, 97'952LL}) {
        SCOPED_TRACE(::testing::Message() << position);
        ASSERT_EQ(reader.SyncRead(position, 2048, chunk.data()), S_OK) << position;
        // The second argument is the offset at which the pattern starts, so data read from a wrong
        // position does not match.
        EXPECT_EQ(chunk, PatternBytes(2048, static_cast<std::size_t>(position))) << position;
    }
    // Only 1,000 bytes remain after 99,000, and a read cut short by the end of the file gives
    // S_FALSE, not a failure.
    EXPECT_EQ(reader.SyncRead(99'000, 2048, chunk.data()), S_FALSE);

    // The reader is part of the pin: its QueryInterface answers the pin's interfaces.
    ComPtr<IPin> pinOfReader;
    ASSERT_EQ(reader.QueryInterface(IID_IPin, reinterpret_cast<void**>(pinOfReader.Receive())),
              S_OK);
    EXPECT_EQ(pinOfReader.Get(), OutputPin(*source.Get()).Get());

    // Nothing to do on pause and stop, even while the peer reads.
    EXPECT_EQ(source->Pause(), S_OK);
    EXPECT_EQ(source->Stop(), S_OK);
    Disconnect(*pull.Get());
}

TEST_F(AsyncFileSourceTest, WithoutAFileThePinOffersNothingAndReadsNothing) {
    auto pull = PullFilter::Create();
    EXPECT_EQ(OutputPin(*source.Get())->Connect(&pull->In(), nullptr), VFW_E_NO_ACCEPTABLE_TYPES);

    ComPtr<IAsyncReader> reader;
    // The reader interface is available before a file is loaded; it is the calls on it that fail.
    ASSERT_EQ(OutputPin(*source.Get())
                  ->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(reader.Receive())),
              S_OK);
    BYTE byte = 0;
    LONGLONG total = 0;
    LONGLONG available = 0;
    EXPECT_EQ(reader->SyncRead(0, 1, &byte), E_UNEXPECTED);
    EXPECT_EQ(reader->Length(&total, &available), E_UNEXPECTED);

    // Any non-null value will do: it is never followed, and only shows that the failing call
    // resets the pointer.
    LPOLESTR name = reinterpret_cast<LPOLESTR>(&byte);
    EXPECT_EQ(source->GetCurFile(&name, nullptr), E_FAIL);
    EXPECT_EQ(name, nullptr);
}

// The total is the size promised to LoadGrowing, while the available length follows the file on
// disk, here from 8,000 to 20,000 bytes without a new load or connection.
TEST_F(AsyncFileSourceTest, GrowingFileReportsItsFinalSizeAndTheBytesWrittenSoFar) {
    const std::vector<BYTE> bytes = PatternBytes(20'000);
    const auto file = dir.Write("growing.flv", {bytes.begin(), bytes.begin() + 8'000});
    ASSERT_EQ(source->LoadGrowing(WideName(file).c_str(), 20'000), S_OK);
    auto pull = ConnectPull();
    IAsyncReader& reader = *pull->In().reader.Get();

    LONGLONG total = 0;
    LONGLONG available = 0;
    ASSERT_EQ(reader.Length(&total, &available), S_OK);
    EXPECT_EQ(total, 20'000);
    EXPECT_EQ(available, 8'000);
    std::vector<BYTE> chunk(4'000);
    // The range 6,000 to 10,000 lies within the promised size but runs past the 8,000 bytes
    // written, so the read is short. The same read succeeds once the rest is appended.
    EXPECT_EQ(reader.SyncRead(6'000, 4'000, chunk.data()), S_FALSE);

    graphtest::AppendTo(file, {bytes.begin() + 8'000, bytes.end()});
    ASSERT_EQ(reader.Length(&total, &available), S_OK);
    EXPECT_EQ(total, 20'000);
    EXPECT_EQ(available, 20'000);
    ASSERT_EQ(reader.SyncRead(6'000, 4'000, chunk.data()), S_OK);
    EXPECT_EQ(chunk, PatternBytes(4'000, 6'000));
    Disconnect(*pull.Get());
}

TEST_F(AsyncFileSourceTest, LoadWhileConnectedIsRefusedAndKeepsTheFile) {
    const auto first = dir.Write("first.flv", kFlvHeadBytes);
    const auto second = dir.Write("second.bin", PatternBytes(10));
    ASSERT_EQ(source->Load(WideName(first).c_str(), nullptr), S_OK);
    auto pull = ConnectPull();

    // Refused because the peer agreed to the type and length of the current file. The name and the
    // length checked next prove that the failed call changed neither.
    EXPECT_EQ(source->Load(WideName(second).c_str(), nullptr), VFW_E_ALREADY_CONNECTED);
    LPOLESTR name = nullptr;
    ASSERT_EQ(source->GetCurFile(&name, nullptr), S_OK);
    EXPECT_EQ(WideString(name), WideName(first));
    CoTaskMemFree(name);
    LONGLONG total = 0;
    LONGLONG available = 0;
    ASSERT_EQ(pull->In().reader->Length(&total, &available), S_OK);
    EXPECT_EQ(total, static_cast<LONGLONG>(kFlvHeadBytes.size()));

    Disconnect(*pull.Get());
    EXPECT_EQ(source->Load(WideName(second).c_str(), nullptr), S_OK);
    // The first file had the FLV signature and the second has not, so GUID_NULL shows that the
    // subtype was worked out anew.
    EXPECT_TRUE(IsEqualGUID(OfferedSubtype(*source.Get()), GUID_NULL));

    // Reads go to the new file, before and during the next connection.
    ComPtr<IAsyncReader> reader;
    ASSERT_EQ(OutputPin(*source.Get())
                  ->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(reader.Receive())),
              S_OK);
    // Answers without any connection, so the length comes from the loaded file and not from state
    // set up on connecting.
    ASSERT_EQ(reader->Length(&total, &available), S_OK);
    EXPECT_EQ(total, 10);
    auto again = ConnectPull();
    std::vector<BYTE> bytes(10);
    ASSERT_EQ(again->In().reader->SyncRead(0, 10, bytes.data()), S_OK);
    EXPECT_EQ(bytes, PatternBytes(10));
    Disconnect(*again.Get());
}

TEST_F(AsyncFileSourceTest, WideNamesAreOpenedAsUtf8Paths) {
    // "é😀.flv": a two-byte and a four-byte UTF-8 sequence.
    const auto file = dir.Write("\xC3\xA9\xF0\x9F\x98\x80.flv", kFlvHeadBytes);
    // Joining an empty name leaves a separator at the end of the path, so the file name can be
    // appended directly.
    WideString name = WideName(dir.Path() / "");
    // The same name in UTF-16: 0xD83D and 0xDE00 form a surrogate pair, one character that has to
    // become a single four-byte sequence. Converting the halves separately would name a file that
    // does not exist.
    name += WideString{0x00E9, 0xD83D, 0xDE00, u'.', u'f', u'l', u'v'};
    ASSERT_EQ(source->Load(name.c_str(), nullptr), S_OK);
    EXPECT_TRUE(IsEqualGUID(OfferedSubtype(*source.Get()), kSubtypeFlvStream));

    name.back() = 0xD800; // an unpaired surrogate names no file
    EXPECT_EQ(source->Load(name.c_str(), nullptr), E_INVALIDARG);
    (void)file;
}

TEST_F(AsyncFileSourceTest, AddSourceFilterOnAMissingFileFailsWithTheFileError) {
    ComPtr<CFilterGraph> graph;
    ASSERT_EQ(CFilterGraph::Create(graph), S_OK);
    const WideString missing = WideName(dir.Path() / "missing.flv");
    // A non-null start value, never used as a filter, so that the check below can see the failed
    // call clear it.
    IBaseFilter* added = reinterpret_cast<IBaseFilter*>(graph.Get());
    EXPECT_EQ(graph->AddSourceFilter(missing.c_str(), nullptr, &added),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(added, nullptr);
    // A filter whose file failed to load must not stay behind in the graph under its name.
    IBaseFilter* found = nullptr;
    EXPECT_EQ(graph->FindFilterByName(missing.c_str(), &found), VFW_E_NOT_FOUND);

    const auto file = dir.Write("present.flv", kFlvHeadBytes);
    ASSERT_EQ(graph->AddSourceFilter(WideName(file).c_str(), nullptr, &added), S_OK);
    // Attach takes over the reference that AddSourceFilter returned, so added stays valid until
    // the end of the test and needs no Release of its own.
    const auto addedSource = ComPtr<IBaseFilter>::Attach(added);
    ASSERT_EQ(graph->FindFilterByName(WideName(file).c_str(), &found), S_OK);
    EXPECT_EQ(found, added);
    // FindFilterByName returned a reference of its own, which has to be released even though found
    // and added are the same pointer; otherwise the filter would outlive the test.
    found->Release();
    CLSID clsid{};
    ASSERT_EQ(added->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_AsyncReader));
}

} // namespace
