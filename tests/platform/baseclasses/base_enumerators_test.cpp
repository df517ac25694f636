// The pin and media type enumerators of the base classes.
#include "base_test_filters.h"

#include <gtest/gtest.h>

namespace {

using namespace base_test;

using BaseEnumeratorsTest = BaseClassesTest;

// Next and Skip move one shared position, and Clone copies it. The source's pin version governs
// all three: once it changes they report VFW_E_ENUM_OUT_OF_SYNC until Reset is called.
TEST_F(BaseEnumeratorsTest, EnumPinsWalksThePinsAndNoticesAChangedSet) {
    auto source = Hold(new TestSourceFilter(2));
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(source->EnumPins(pins.Receive()), S_OK);

    // One slot more than there are pins. The short result is S_FALSE with count at 2, and each
    // returned pin carries a reference for the caller to release.
    IPin* fetched[3] = {};
    ULONG count = 0;
    EXPECT_EQ(pins->Next(3, fetched, &count), S_FALSE);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(fetched[0], static_cast<IPin*>(&source->Out(0)));
    EXPECT_EQ(fetched[1], static_cast<IPin*>(&source->Out(1)));
    for (ULONG i = 0; i < count; ++i) {
        fetched[i]->Release();
    }
    // A null count is refused when more than one pin is requested, since a short result could not
    // be told apart. For a single pin, as below, it may be null.
    EXPECT_EQ(pins->Next(2, fetched, nullptr), E_INVALIDARG);

    // The failed Skip(3) must leave the position at 0. Skip(1) then moves it to 1, so the clone's
    // next pin is Out(1); had the failed skip run to the end, Skip(1) would give S_FALSE.
    ASSERT_EQ(pins->Reset(), S_OK);
    EXPECT_EQ(pins->Skip(3), S_FALSE);
    EXPECT_EQ(pins->Skip(1), S_OK);
    ComPtr<IEnumPins> clone;
    ASSERT_EQ(pins->Clone(clone.Receive()), S_OK);
    ComPtr<IPin> pin;
    EXPECT_EQ(clone->Next(1, pin.Receive(), nullptr), S_OK) << "the clone keeps the position";
    EXPECT_EQ(pin.Get(), static_cast<IPin*>(&source->Out(1)));

    source->IncrementPinVersion();
    EXPECT_EQ(pins->Next(1, pin.Receive(), &count), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(pins->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
    // clone still holds the earlier enumerator here, so the null check shows that a failed Clone
    // leaves no old pointer behind.
    EXPECT_EQ(pins->Clone(clone.Receive()), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(clone.Get(), nullptr);
    ASSERT_EQ(pins->Reset(), S_OK);
    EXPECT_EQ(pins->Next(1, pin.Receive(), nullptr), S_OK);
    EXPECT_EQ(pin.Get(), static_cast<IPin*>(&source->Out(0)));
}

TEST_F(BaseEnumeratorsTest, EnumMediaTypesCopiesThePinsTypes) {
    auto source = Hold(new TestSourceFilter());
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(source->Out().EnumMediaTypes(types.Receive()), S_OK);

    AM_MEDIA_TYPE* fetched[3] = {};
    ULONG count = 0;
    EXPECT_EQ(types->Next(3, fetched, &count), S_FALSE);
    ASSERT_EQ(count, 2u);
    EXPECT_TRUE(CMediaType(*fetched[0]) == FirstType());
    EXPECT_TRUE(CMediaType(*fetched[1]) == SecondType());
    for (ULONG i = 0; i < count; ++i) {
        DeleteMediaType(fetched[i]);
    }

    ASSERT_EQ(types->Reset(), S_OK);
    // Landing exactly on the end of the two types is a success and shows only in the following
    // Next. Skip(3) passes the end and gives S_FALSE.
    EXPECT_EQ(types->Skip(2), S_OK);
    EXPECT_EQ(types->Next(1, fetched, nullptr), S_FALSE);
    ASSERT_EQ(types->Reset(), S_OK);
    EXPECT_EQ(types->Skip(3), S_FALSE);

    source->Out().IncrementTypeVersion();
    EXPECT_EQ(types->Next(1, fetched, nullptr), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(types->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
    ComPtr<IEnumMediaTypes> clone;
    EXPECT_EQ(types->Clone(clone.Receive()), VFW_E_ENUM_OUT_OF_SYNC);
    ASSERT_EQ(types->Reset(), S_OK);
    ASSERT_EQ(types->Clone(clone.Receive()), S_OK);
    ASSERT_EQ(clone->Next(1, fetched, nullptr), S_OK);
    EXPECT_TRUE(CMediaType(*fetched[0]) == FirstType());
    DeleteMediaType(fetched[0]);
}

TEST_F(BaseEnumeratorsTest, PinWithoutTypesEnumeratesNone) {
    auto sink = Hold(new TestSinkFilter());
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(sink->In().EnumMediaTypes(types.Receive()), S_OK);
    AM_MEDIA_TYPE* fetched = nullptr;
    // Starts at a value other than 0, so the check below proves that Next wrote the count.
    ULONG count = 7;
    EXPECT_EQ(types->Next(1, &fetched, &count), S_FALSE);
    EXPECT_EQ(count, 0u);
}

} // namespace
