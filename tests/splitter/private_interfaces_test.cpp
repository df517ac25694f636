// The published identifiers of the splitter's private interfaces.
#include "splitter/private_interfaces.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace {

// Holds the private interfaces to their binary contract: the compiler checks that they derive from
// IUnknown, and the test compares their identifiers, as text, with the published values.
static_assert(std::is_base_of_v<IUnknown, IVTSeekingProperty>);
static_assert(std::is_base_of_v<IUnknown, IVTFLVBackdoor>);
static_assert(std::is_base_of_v<IUnknown, ISnapThumb>);
// Released through IUnknown, never deleted.
static_assert(!std::is_destructible_v<ISnapThumb>);

std::u16string Text(REFIID iid) {
    // Room for 38 characters and the terminating null; StringFromGUID2 returns that count, or 0
    // when the buffer is too small.
    OLECHAR buffer[39];
    EXPECT_EQ(StringFromGUID2(iid, buffer, 39), 39);
    return buffer;
}

TEST(PrivateInterfacesTest, IdentifiersHaveTheirPublishedValues) {
    EXPECT_EQ(Text(IID_IVTSeekingProperty), u"{A3D7F190-5B2C-4E68-8C4F-12B9E07D63A5}");
    EXPECT_EQ(Text(IID_IVTFLVBackdoor), u"{2F8C6E14-D9A3-47B5-B06E-5C31A8F9D272}");
    EXPECT_EQ(Text(IID_ISnapThumb), u"{E5094B3D-7A16-4C2F-9D87-B6F02A41C9E8}");
}

} // namespace
