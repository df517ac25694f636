// The media types a pin offers, as copies the test owns.
#include "tests/flv/offered_media_types.h"

#include "platform/com/com_ptr.h"

#include <gtest/gtest.h>

std::vector<CMediaType> OfferedMediaTypes(IPin* pin) {
    std::vector<CMediaType> types;
    ComPtr<IEnumMediaTypes> enumerator;
    if (pin->EnumMediaTypes(enumerator.Receive()) != S_OK) {
        ADD_FAILURE() << "the pin enumerates no media types";
        return types;
    }
    // More than any pin offers, so that one call returns them all, with S_FALSE.
    constexpr ULONG kBatch = 8;
    AM_MEDIA_TYPE* offered[kBatch] = {};
    ULONG count = 0;
    EXPECT_EQ(enumerator->Next(kBatch, offered, &count), S_FALSE);
    for (ULONG i = 0; i < count; ++i) {
        types.emplace_back(*offered[i]);
        DeleteMediaType(offered[i]);
    }
    return types;
}
