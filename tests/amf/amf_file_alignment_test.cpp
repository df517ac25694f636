// The AMF0 adapter starts at the reader's next whole byte, whatever bits the reader has
// consumed or only looked at before.
#include "amf/amf_file.h"

#include "amf_test_support.h"
#include "platform/source/memory_async_reader.h"
#include "reader/base_splitter_file.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(AmfFileAlignment, StartsAtTheNextWholeByteAfterPartlyConsumedBits) {
    // null, undefined, then a string: the first value read tells where the read began.
    const Bytes script = Bytes{0x05, 0x06} + String("onMetaData");
    struct Case {
        const char* name;
        int consumed;     // bits read from the start
        int peeked;       // bits looked at after them
        const char* dump; // the first value the adapter reads
    };
    const Case cases[] = {
        {"a peek at the first byte", 0, 8, "null"},
        {"a part of the first byte", 4, 0, "undefined"},
        {"a part of the first byte and a peek into the second", 4, 8, "undefined"},
        {"the first byte and a peek over the next two", 8, 16, "undefined"},
        {"the first byte and a part of the second", 12, 0, R"("onMetaData")"},
        {"both bytes and a peek into the string", 16, 12, R"("onMetaData")"},
    };
    for (const auto& c : cases) {
        auto source = CMemoryAsyncReader::Create(script);
        HRESULT hr = E_FAIL;
        auto file = std::make_unique<CBaseSplitterFile>(source.Get(), hr, 2048);
        ASSERT_EQ(hr, S_OK);
        file->BitRead(c.consumed);
        if (c.peeked > 0) {
            file->BitRead(c.peeked, true);
        }
        const AmfValuePtr value(AmfReadFromFile(file.get()));
        EXPECT_EQ(Dump(value.get()), c.dump) << c.name;
    }
}

} // namespace
