// Media types: equality, deep copies, and task-memory copies.
#include "platform/baseclasses/media_type.h"
#include "platform/sdk/media_guids.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The tests compare and copy these bytes without interpreting them, so they need not form a valid
// wave format even though AudioType labels them as one.
const BYTE kBlock[] = {1, 2, 3, 4, 5, 6};

// Each call builds a new object with its own block, so a test can alter one result and still
// compare it with an untouched one.
CMediaType AudioType() {
    CMediaType type(MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_PCM);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    EXPECT_TRUE(type.SetFormat(kBlock, sizeof kBlock));
    return type;
}

TEST(MediaTypeEqualityTest, ComparesTheThreeTypesAndTheFormatBytes) {
    struct Case {
        const char* change;
        std::function<void(CMediaType&)> apply;
        bool equal;
    };
    // Same length as kBlock and different only in the last byte, 7 instead of 6, so a comparison
    // that stops early would wrongly report equality.
    const BYTE otherByte[] = {1, 2, 3, 4, 5, 7};
    const Case cases[] = {
        {"nothing", [](CMediaType&) {}, true},
        {"sample size (not compared)", [](CMediaType& t) { t.SetSampleSize(4096); }, true},
        {"temporal compression (not compared)",
         [](CMediaType& t) { t.SetTemporalCompression(TRUE); }, true},
        {"major type", [](CMediaType& t) { t.SetType(&MEDIATYPE_Video); }, false},
        {"subtype", [](CMediaType& t) { t.SetSubtype(&kSubtypeMp3); }, false},
        {"format type", [](CMediaType& t) { t.SetFormatType(&FORMAT_VideoInfo); }, false},
        {"one block byte", [&](CMediaType& t) { t.SetFormat(otherByte, sizeof otherByte); }, false},
        {"block one byte shorter", [](CMediaType& t) { t.SetFormat(kBlock, sizeof kBlock - 1); },
         false},
        {"block one byte longer", [](CMediaType& t) { t.ReallocFormatBuffer(sizeof kBlock + 1); },
         false},
        {"no block", [](CMediaType& t) { t.ResetFormatBuffer(); }, false},
    };
    const CMediaType reference = AudioType();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.change);
        // Starts again from an unchanged type for each row, so a row shows the effect of its one
        // change and not of the rows before it.
        CMediaType changed = AudioType();
        c.apply(changed);
        // Both operand orders are checked, because a comparison that used only the left side's
        // block length could pass one way and fail the other.
        EXPECT_EQ(changed == reference, c.equal) << c.change;
        EXPECT_EQ(reference == changed, c.equal) << c.change;
    }
}

TEST(MediaTypeCopyTest, IsDeep) {
    CMediaType original = AudioType();
    const CMediaType copy(original);
    CMediaType assigned;
    assigned = original;
    // Written after both copies were made: a shared block would show 99 through them, while a deep
    // copy still reads 1.
    original.Format()[0] = 99;
    for (const CMediaType* t : {&copy, static_cast<const CMediaType*>(&assigned)}) {
        ASSERT_EQ(t->FormatLength(), sizeof kBlock);
        EXPECT_NE(t->Format(), original.Format());
        EXPECT_EQ(t->Format()[0], 1);
        EXPECT_TRUE(IsEqualGUID(*t->Subtype(), MEDIASUBTYPE_PCM));
    }
    original.ResetFormatBuffer();
    EXPECT_EQ(copy.FormatLength(), sizeof kBlock) << "the copy owns its block";

    const CMediaType& self = assigned;
    assigned = self; // self-assignment keeps the block
    // The last byte is read because an assignment that freed its own block before copying from it
    // would lose the contents.
    EXPECT_EQ(assigned.Format()[5], 6);
}

TEST(MediaTypeCopyTest, CreateMediaTypeGivesAnIndependentTaskMemoryCopy) {
    const CMediaType original = AudioType();
    AM_MEDIA_TYPE* copy = CreateMediaType(&original);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->pbFormat, original.pbFormat);
    // The comparison works on a temporary built from the copy, so the task-memory structure itself
    // still has to be freed by DeleteMediaType below.
    EXPECT_TRUE(CMediaType(*copy) == original);
    DeleteMediaType(copy);
}

} // namespace
