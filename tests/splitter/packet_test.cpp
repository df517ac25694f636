// Packets: their initial state, payload growth, and sizes that cannot be held.
#include "splitter/packet.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Checks a packet from the outside: a new one holds no bytes and no times, Resize and Append
// extend the payload, and sizes too large to hold throw std::bad_alloc. The tests build their own
// packets and share no state, so they run in any order. The payload tests compare bytes as well as
// sizes, because stale bytes left in the storage would not show in a size.
TEST(PacketTest, StartsEmptyUntimedAndUnflagged) {
    const Packet packet;
    EXPECT_EQ(static_cast<std::uint64_t>(kNoTime), 0x8000000000000000u);
    EXPECT_TRUE(packet.IsEmpty());
    EXPECT_EQ(packet.PayloadSize(), 0u);
    EXPECT_EQ(packet.startTime, kNoTime);
    EXPECT_EQ(packet.stopTime, kNoTime);
    EXPECT_FALSE(packet.discontinuity);
    EXPECT_FALSE(packet.syncPoint);
}

TEST(PacketTest, PayloadGrowsByResizeAndAppend) {
    Packet packet;
    packet.Resize(3);
    packet.Data()[0] = 0xAA;
    const std::array<BYTE, 2> tail = {0x01, 0x02};
    packet.Append(tail.data(), tail.size());
    packet.Append(nullptr, 0);
    ASSERT_EQ(packet.Size(), 5u);
    EXPECT_EQ(packet.PayloadSize(), 5u);
    const std::array<BYTE, 5> expected = {0xAA, 0x00, 0x00, 0x01, 0x02};
    EXPECT_EQ(std::memcmp(packet.Data(), expected.data(), expected.size()), 0);
}

// Storage that held other bytes gives them back as zeros through Resize; ResizeForOverwrite
// keeps what is there and leaves the new bytes to the caller.
TEST(PacketTest, ResizeZeroesBytesThatStorageHeldBefore) {
    Packet packet;
    const std::array<BYTE, 3> bytes = {0x11, 0x22, 0x33};
    packet.Append(bytes.data(), bytes.size());
    // Takes 0x22 and 0x33 out of the payload; growing back to 3 must give zeros in their place.
    packet.ResizeForOverwrite(1);
    packet.Resize(3);
    const std::array<BYTE, 3> zeroed = {0x11, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(packet.Data(), zeroed.data(), zeroed.size()), 0);
    packet.ResizeForOverwrite(2);
    packet.ResizeForOverwrite(4);
    // Bytes 2 and 3 have no promised value after this growth, so only the first two are compared.
    ASSERT_EQ(packet.Size(), 4u);
    EXPECT_EQ(packet.Data()[0], 0x11);
    EXPECT_EQ(packet.Data()[1], 0x00);
    EXPECT_THROW(packet.ResizeForOverwrite(std::numeric_limits<std::uint64_t>::max()),
                 std::bad_alloc);
}

TEST(PacketTest, SizesNoVectorCanHoldThrowOutOfMemoryAndChangeNothing) {
    Packet packet;
    packet.Resize(4);
    constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();
    EXPECT_THROW(packet.Resize(kHuge), std::bad_alloc);
    EXPECT_THROW(packet.Reserve(kHuge), std::bad_alloc);
    const BYTE byte = 0;
    // Added to the 4 bytes already held, kHuge - 2 wraps round to 1, so a check made after the
    // addition would let it pass. The source is a single byte, so the throw has to come before any
    // copying.
    EXPECT_THROW(packet.Append(&byte, kHuge - 2), std::bad_alloc);
    EXPECT_EQ(packet.Size(), 4u);
}

TEST(PacketTest, DerivedPacketsAreDestroyedThroughTheOwningPointer) {
    struct Tracked : Packet {
        explicit Tracked(bool* flag) : destroyed(flag) {}
        ~Tracked() override { *destroyed = true; }
        bool* destroyed;
    };
    bool destroyed = false;
    // The pointer has the base type, so the flag is set only through a virtual destructor.
    PacketPtr packet = std::make_unique<Tracked>(&destroyed);
    packet.reset();
    EXPECT_TRUE(destroyed);
}

} // namespace
