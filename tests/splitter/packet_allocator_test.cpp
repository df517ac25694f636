// The packet allocator: samples that are their packets, read-only in size, bounded in number,
// and safe to release after everything else that held the allocator and its pool is gone.
#include "splitter/packet_allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

// Checks an allocator that hands out a pool's packets as media samples. Each test starts with a
// pool and a committed allocator of one buffer; those that need other properties decommit, set
// them and commit again if they go on to lend. A packet is taken from the pool, filled and moved
// into a sample, and it returns to the pool when the sample's last reference goes, which the count
// of kept packets shows.
class PacketAllocatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CPacketAllocator::Create(pool, allocator), S_OK);
        // One buffer means that a single sample out exhausts the allocator. The size of 1 byte
        // does not limit lent packets: the tests lend 100 and 5000 bytes under it.
        ASSERT_EQ(SetProperties(1, 1), S_OK);
        ASSERT_EQ(allocator->Commit(), S_OK);
    }

    HRESULT SetProperties(LONG buffers, LONG size, LONG align = 1, LONG prefix = 0) {
        ALLOCATOR_PROPERTIES wanted{buffers, size, align, prefix};
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(&wanted, &actual);
    }

    PacketPtr Filled(std::size_t size, BYTE value) {
        // An acquired packet has capacity but is empty, so it gets its size before the payload is
        // written.
        PacketPtr packet = pool->Acquire(size);
        packet->ResizeForOverwrite(size);
        std::memset(packet->Data(), value, size);
        return packet;
    }

    // Shared because the allocator holds the pool too; dropping this reference alone does not end
    // it.
    std::shared_ptr<PacketPool> pool = std::make_shared<PacketPool>();
    ComPtr<CPacketAllocator> allocator;
};

TEST_F(PacketAllocatorTest, ASampleIsItsPacketAndCannotGrowBeyondIt) {
    PacketPtr packet = Filled(100, 0x5A);
    // Taken now, since lending the packet empties the pointer to it.
    const BYTE* payload = packet->Data();
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(allocator->GetPacketSample(packet, sample.Receive()), S_OK);
    EXPECT_FALSE(packet) << "the sample owns the packet";
    BYTE* pointer = nullptr;
    ASSERT_EQ(sample->GetPointer(&pointer), S_OK);
    EXPECT_EQ(pointer, payload) << "the payload was copied";
    EXPECT_EQ(sample->GetSize(), 100);
    EXPECT_EQ(sample->GetActualDataLength(), 100);
    // The length may shrink within the packet's 100 bytes but not pass them, as no storage is
    // agreed beyond.
    EXPECT_EQ(sample->SetActualDataLength(101), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(sample->SetActualDataLength(40), S_OK);

    // Only idle packets count as kept, so one that is lent does not show.
    EXPECT_EQ(pool->KeptPackets(), 0u);
    sample.Reset();
    EXPECT_EQ(pool->KeptPackets(), 1u) << "the released sample's packet went back to its pool";
}

TEST_F(PacketAllocatorTest, NoMoreSamplesAreOutThanBuffersAndDecommitWakesAWaiter) {
    PacketPtr first = Filled(10, 1);
    ComPtr<IMediaSample> out;
    ASSERT_EQ(allocator->GetPacketSample(first, out.Receive()), S_OK);
    PacketPtr second = Filled(10, 2);
    ComPtr<IMediaSample> refused;
    // The only buffer is out, so a call that may not wait times out at once.
    EXPECT_EQ(allocator->GetPacketSample(second, refused.Receive(), AM_GBF_NOWAIT), VFW_E_TIMEOUT);
    EXPECT_TRUE(second) << "a packet not lent stays with the caller";

    HRESULT waited = S_OK;
    std::thread waiter([&] {
        ComPtr<IMediaSample> sample;
        waited = allocator->GetPacketSample(second, sample.Receive());
    });
    // The waiter may be blocked already or not have called yet; either way it gets the same
    // result. The join comes before its result and the packet are read, as both are shared without
    // a lock.
    EXPECT_EQ(allocator->Decommit(), S_OK);
    waiter.join();
    EXPECT_EQ(waited, VFW_E_NOT_COMMITTED);
    EXPECT_TRUE(second);
    // The first sample is still out, and decommitting does not take it back.
    EXPECT_EQ(SetProperties(1, 1), VFW_E_BUFFERS_OUTSTANDING);
}

TEST_F(PacketAllocatorTest, APacketThatNoSampleCanHoldIsRefused) {
    PacketPtr empty = pool->Acquire(0);
    ComPtr<IMediaSample> sample;
    EXPECT_EQ(allocator->GetPacketSample(empty, sample.Receive()), VFW_E_BUFFER_OVERFLOW);
    PacketPtr none;
    EXPECT_EQ(allocator->GetPacketSample(none, sample.Receive()), VFW_E_BUFFER_OVERFLOW);
    EXPECT_FALSE(sample);
}

// A payload starts its packet's storage: nothing can go before it, and it has the alignment
// of the heap, no more.
TEST_F(PacketAllocatorTest, OnlyWhatAPayloadCanBeIsGranted) {
    // Properties can be changed only while the allocator is decommitted.
    ASSERT_EQ(allocator->Decommit(), S_OK);
    struct Case {
        LONG align;
        LONG prefix;
        HRESULT expected;
    };
    // The payload alignment itself is the largest granted; twice that is too much, and 3 is no
    // power of two. Any alignment is tried without a prefix, so each refusal has one cause.
    const Case cases[] = {
        {1, 0, S_OK},
        {CPacketAllocator::kPayloadAlignment, 0, S_OK},
        {CPacketAllocator::kPayloadAlignment * 2, 0, VFW_E_BADALIGN},
        {3, 0, VFW_E_BADALIGN},
        {1, 8, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "align " << c.align << " prefix " << c.prefix);
        EXPECT_EQ(SetProperties(1, 4096, c.align, c.prefix), c.expected);
    }
}

// A downstream that asks the allocator for buffers of its own gets writable fresh packets.
TEST_F(PacketAllocatorTest, GetBufferLendsAFreshPacketOfTheAgreedSize) {
    ASSERT_EQ(allocator->Decommit(), S_OK);
    ASSERT_EQ(SetProperties(2, 64), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(allocator->GetBuffer(sample.Receive(), nullptr, nullptr, 0), S_OK);
    // Here the agreed size counts, unlike for a lent packet, whose sample has the packet's own
    // size.
    ASSERT_EQ(sample->GetSize(), 64);
    BYTE* pointer = nullptr;
    ASSERT_EQ(sample->GetPointer(&pointer), S_OK);
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(pointer[i], 0) << "byte " << i;
    }
    std::memset(pointer, 0xFF, 64);
    sample.Reset();
    EXPECT_EQ(pool->KeptPackets(), 1u);
}

// A renderer may keep the last sample after its filter and everything else are gone; the
// sample keeps its allocator, and that keeps the pool its packet returns to.
TEST_F(PacketAllocatorTest, ASampleReleasedLastOnAnotherThreadStillReturnsItsPacket) {
    PacketPtr packet = Filled(5000, 0x33);
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(allocator->GetPacketSample(packet, sample.Receive()), S_OK);
    // Watches the pool without keeping it alive. Once the two fixture references are dropped, the
    // chain from sample to allocator to pool is all that holds it.
    const std::weak_ptr<PacketPool> watched = pool;
    ASSERT_EQ(allocator->Decommit(), S_OK);
    allocator.Reset();
    pool.reset();
    ASSERT_FALSE(watched.expired()) << "the pool went while a packet of it was lent";

    std::thread renderer([&] {
        BYTE* pointer = nullptr;
        ASSERT_EQ(sample->GetPointer(&pointer), S_OK);
        for (int i = 0; i < 5000; ++i) {
            ASSERT_EQ(pointer[i], 0x33) << "byte " << i;
        }
        // The last reference goes here, so the packet's return and the end of the allocator and
        // the pool all happen on this thread.
        sample.Reset();
    });
    renderer.join();
    EXPECT_TRUE(watched.expired()) << "the last sample did not let the pool go";
}

} // namespace
