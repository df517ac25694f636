// The packet pool: reuse by size, its cap, and concurrent takers and givers.
#include "splitter/packet_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// A delivered packet comes back to the next request of its size with its storage, and with
// nothing left of what it carried.
TEST(PacketPoolTest, ADroppedPacketServesTheNextOfItsSizeAfresh) {
    PacketPool pool;
    PacketPtr packet = pool.Acquire(1000);
    packet->ResizeForOverwrite(1000);
    std::memset(packet->Data(), 0xAB, 1000);
    packet->trackNumber = 9;
    packet->syncPoint = TRUE;
    packet->discontinuity = TRUE;
    packet->startTime = 5;
    packet->stopTime = 6;
    const BYTE* storage = packet->Data();
    packet.reset();
    EXPECT_EQ(pool.KeptPackets(), 1u);

    PacketPtr again = pool.Acquire(900);
    EXPECT_EQ(pool.KeptPackets(), 0u);
    EXPECT_TRUE(again->IsEmpty());
    EXPECT_EQ(again->trackNumber, 0u);
    EXPECT_FALSE(again->syncPoint);
    EXPECT_FALSE(again->discontinuity);
    EXPECT_EQ(again->startTime, kNoTime);
    EXPECT_EQ(again->stopTime, kNoTime);
    again->ResizeForOverwrite(900);
    EXPECT_EQ(again->Data(), storage) << "the storage was not reused";
}

// Small packets never take the storage of large ones, nor large ones of small ones.
TEST(PacketPoolTest, RequestsAreServedOnlyByStorageOfAboutTheirSize) {
    PacketPool pool;
    pool.Acquire(100 * 1024).reset();
    PacketPtr small = pool.Acquire(100);
    EXPECT_LE(small->Capacity(), 2u * 100);
    EXPECT_EQ(pool.KeptPackets(), 1u);
    PacketPtr large = pool.Acquire(300 * 1024);
    EXPECT_EQ(pool.KeptPackets(), 1u);
    PacketPtr fitting = pool.Acquire(90 * 1024);
    EXPECT_EQ(pool.KeptPackets(), 0u);
    EXPECT_GE(fitting->Capacity(), 90u * 1024);
}

// Whatever comes back, the pool keeps at most its byte cap and no oversized payload.
TEST(PacketPoolTest, KeepsNoMoreThanItsCap) {
    PacketPool pool;
    std::vector<PacketPtr> live;
    constexpr std::uint64_t kPayload = 64 * 1024;
    const std::size_t count = 2 * PacketPool::kMaxKeptBytes / kPayload;
    for (std::size_t i = 0; i < count; ++i) {
        live.push_back(pool.Acquire(kPayload));
    }
    live.push_back(pool.Acquire(2 * PacketPool::kMaxKeptPayload));
    live.back()->ResizeForOverwrite(2 * PacketPool::kMaxKeptPayload);
    live.clear();
    EXPECT_LE(pool.KeptBytes(), PacketPool::kMaxKeptBytes);
    EXPECT_GT(pool.KeptPackets(), 0u);
    EXPECT_LT(pool.KeptPackets(), count);
}

// A burst of large packets leaves at most the large-packet share behind; small ones fill the
// whole cap.
TEST(PacketPoolTest, KeepsLargePacketsOnlyUpToTheirShare) {
    struct Case {
        std::uint64_t payload;
        std::uint64_t cap;
    };
    for (const Case c :
         {Case{64 * 1024, PacketPool::kMaxKeptLargeBytes}, Case{1000, PacketPool::kMaxKeptBytes}}) {
        SCOPED_TRACE(c.payload);
        PacketPool pool;
        std::vector<PacketPtr> live;
        const std::size_t count = 2 * PacketPool::kMaxKeptBytes / c.payload;
        for (std::size_t i = 0; i < count; ++i) {
            live.push_back(pool.Acquire(c.payload));
        }
        live.clear();
        EXPECT_LE(pool.KeptBytes(), c.cap);
        EXPECT_GT(pool.KeptBytes(), c.cap / 2);
    }
}

// Packets made without a pool are simply deleted through the same owning pointer.
TEST(PacketPoolTest, PacketsWithoutAPoolAreDeleted) {
    PacketPtr packet = std::make_unique<Packet>();
    packet->Resize(10);
    packet.reset();
    SUCCEED();
}

// One thread takes while others give back, as the worker and the delivery threads do.
TEST(PacketPoolTest, ServesOneTakerAndSeveralGiversAtOnce) {
    PacketPool pool;
    constexpr int kPerGiver = 20000;
    std::vector<std::vector<PacketPtr>> handed(2);
    for (auto& batch : handed) {
        for (int i = 0; i < kPerGiver; ++i) {
            batch.push_back(pool.Acquire(static_cast<std::uint64_t>(64 + i % 3000)));
        }
    }
    std::vector<std::thread> givers;
    for (auto& batch : handed) {
        givers.emplace_back([&batch] { batch.clear(); });
    }
    std::uint64_t taken = 0;
    for (int i = 0; i < kPerGiver; ++i) {
        PacketPtr packet = pool.Acquire(static_cast<std::uint64_t>(64 + i % 3000));
        packet->ResizeForOverwrite(static_cast<std::uint64_t>(64 + i % 3000));
        taken += packet->Size();
    }
    for (std::thread& giver : givers) {
        giver.join();
    }
    EXPECT_GT(taken, 0u);
    EXPECT_LE(pool.KeptBytes(), PacketPool::kMaxKeptBytes);
}

} // namespace
