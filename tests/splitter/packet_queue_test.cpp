// The packet queue: order, byte totals, the time it spans, concurrent pushes and takes, and
// clearing.
#include "splitter/packet_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

namespace {

// A packet that reports a chosen payload size without holding the bytes, counts its
// destructions and carries a sequence number.
class FakePacket : public Packet {
public:
    FakePacket(ULONG size, int number, std::atomic<int>* destroyed)
        : reportedSize(size), sequence(number), destructions(destroyed) {}
    ~FakePacket() override {
        if (destructions != nullptr) {
            destructions->fetch_add(1, std::memory_order_relaxed);
        }
    }
    ULONG PayloadSize() const override { return reportedSize; }
    int Sequence() const { return sequence; }

private:
    ULONG reportedSize;
    int sequence;
    std::atomic<int>* destructions;
};

PacketPtr Fake(ULONG size, int sequence = 0, std::atomic<int>* destroyed = nullptr) {
    return std::make_unique<FakePacket>(size, sequence, destroyed);
}

int SequenceOf(const PacketPtr& packet) {
    return static_cast<const FakePacket&>(*packet).Sequence();
}

TEST(PacketQueueTest, KeepsArrivalOrderAndCountsBytesOfPacketsOnly) {
    PacketQueue queue;
    queue.Push(Fake(100, 1));
    queue.Push(nullptr); // end-of-stream marker
    queue.Push(Fake(50, 2));
    EXPECT_EQ(queue.Count(), 3);
    EXPECT_EQ(queue.ByteSize(), 150);

    PacketPtr first = queue.Pop();
    ASSERT_TRUE(first);
    EXPECT_EQ(SequenceOf(first), 1);
    EXPECT_EQ(queue.ByteSize(), 50);
    EXPECT_FALSE(queue.Pop()) << "the marker comes out in its place";
    EXPECT_EQ(queue.Count(), 1);
    EXPECT_EQ(queue.ByteSize(), 50);
    EXPECT_EQ(SequenceOf(queue.Pop()), 2);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(queue.ByteSize(), 0);
}

// Pushes that arrive while the consumer works through what it took earlier come out after
// it, in order, and the levels count both; a clear empties both and the counts start again.
TEST(PacketQueueTest, PushesDuringTakesKeepTheirOrderAndAClearEmptiesEverything) {
    PacketQueue queue;
    for (int i = 1; i <= 3; ++i) {
        queue.Push(Fake(10, i));
    }
    EXPECT_EQ(SequenceOf(queue.Pop()), 1);
    queue.Push(Fake(20, 4));
    queue.Push(Fake(20, 5));
    EXPECT_EQ(queue.Count(), 4);
    EXPECT_EQ(queue.ByteSize(), 60);
    for (int expected = 2; expected <= 4; ++expected) {
        EXPECT_EQ(SequenceOf(queue.TakeHead().element), expected);
    }
    EXPECT_EQ(queue.TakeHead().count, 1) << "exact below two";

    std::atomic<int> destroyed{0};
    queue.Push(Fake(30, 6, &destroyed));
    queue.Push(Fake(30, 7, &destroyed));
    EXPECT_EQ(SequenceOf(queue.Pop()), 6); // 7 now waits on the consumer's side
    queue.Push(Fake(30, 8, &destroyed));
    queue.Clear();
    EXPECT_EQ(destroyed.load(), 3);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(queue.ByteSize(), 0);
    EXPECT_EQ(queue.TakeHead().count, 0);
    queue.Push(Fake(40, 9));
    EXPECT_EQ(queue.Count(), 1);
    EXPECT_EQ(queue.ByteSize(), 40);
    EXPECT_EQ(SequenceOf(queue.Pop()), 9);
}

PacketPtr Timed(REFERENCE_TIME start) {
    PacketPtr packet = Fake(100);
    packet->startTime = start;
    return packet;
}

TEST(PacketQueueTest, TimeSpanRunsFromTheLastTakenPacketToTheNewestPushed) {
    PacketQueue queue;
    EXPECT_EQ(queue.TimeSpan(), 0);
    queue.Push(Timed(10'000'000));
    queue.Push(Fake(100)); // no time: no part of the span
    queue.Push(Timed(30'000'000));
    EXPECT_EQ(queue.TimeSpan(), 20'000'000) << "nothing taken: from the first pushed";
    ASSERT_TRUE(queue.Pop());
    EXPECT_EQ(queue.TimeSpan(), 20'000'000) << "the taken packet may still be delivering";
    ASSERT_TRUE(queue.Pop());
    queue.Push(Timed(45'000'000));
    EXPECT_EQ(queue.TimeSpan(), 35'000'000);
    ASSERT_TRUE(queue.Pop());
    EXPECT_EQ(queue.TimeSpan(), 15'000'000);
    ASSERT_TRUE(queue.Pop());
    EXPECT_EQ(queue.TimeSpan(), 0) << "empty";
    queue.Push(Timed(5'000'000));
    EXPECT_EQ(queue.TimeSpan(), 0) << "times that go backwards span nothing";
    queue.Clear();
    queue.Push(Timed(70'000'000));
    queue.Push(Timed(90'000'000));
    EXPECT_EQ(queue.TimeSpan(), 20'000'000) << "a clear forgets the times before it";
}

TEST(PacketQueueTest, TakeHeadReportsTheCountBeforeTheTakeAndTellsTheMarkerFromNothing) {
    PacketQueue queue;
    queue.Push(Fake(10, 7));
    queue.Push(nullptr);

    PacketQueue::Head head = queue.TakeHead();
    EXPECT_EQ(head.count, 2);
    ASSERT_TRUE(head.element);
    EXPECT_EQ(SequenceOf(head.element), 7);

    head = queue.TakeHead();
    EXPECT_EQ(head.count, 1);
    EXPECT_FALSE(head.element);

    head = queue.TakeHead();
    EXPECT_EQ(head.count, 0);
    EXPECT_FALSE(head.element);
    EXPECT_FALSE(queue.Pop()) << "popping an empty queue changes nothing";
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(queue.ByteSize(), 0);
}

TEST(PacketQueueTest, ClearDestroysEveryPacketAndResetsTheTotal) {
    std::atomic<int> destroyed{0};
    PacketQueue queue;
    for (int i = 0; i < 5; ++i) {
        queue.Push(Fake(1000, i, &destroyed));
    }
    queue.Push(nullptr);
    queue.Clear();
    EXPECT_EQ(destroyed.load(), 5);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(queue.ByteSize(), 0);
    queue.Push(Fake(8));
    EXPECT_EQ(queue.ByteSize(), 8);
}

TEST(PacketQueueTest, ByteTotalSaturatesInsteadOfOverflowingAndRecoversExactly) {
    constexpr ULONG kMaxPayload = std::numeric_limits<ULONG>::max();
    constexpr LONG kMaxLong = std::numeric_limits<LONG>::max();
    PacketQueue queue;
    queue.Push(Fake(kMaxPayload));
    EXPECT_EQ(queue.ByteSize(), kMaxLong);
    queue.Push(Fake(kMaxPayload));
    queue.Push(Fake(kMaxPayload));
    EXPECT_EQ(queue.ByteSize(), kMaxLong);
    queue.Push(Fake(12));
    queue.Pop();
    queue.Pop();
    queue.Pop();
    EXPECT_EQ(queue.ByteSize(), 12);
}

TEST(PacketQueueTest, DestroyingAQueueDestroysItsPackets) {
    std::atomic<int> destroyed{0};
    {
        PacketQueue queue;
        queue.Push(Fake(1, 0, &destroyed));
        queue.Push(Fake(1, 1, &destroyed));
    }
    EXPECT_EQ(destroyed.load(), 2);
}

// A producer, a consumer taking heads and a thread clearing now and then: every packet is
// destroyed exactly once, the consumer sees ascending sequence numbers, and the totals agree
// with the contents once the threads are done.
TEST(PacketQueueTest, ProducerConsumerAndClearRaceWithoutLosingAccount) {
    constexpr int kPackets = 20000;
    std::atomic<int> destroyed{0};
    std::atomic<bool> producerDone{false};
    std::atomic<bool> consumerDone{false};
    std::atomic<bool> orderKept{true};
    PacketQueue queue;

    std::thread producer([&] {
        for (int i = 0; i < kPackets; ++i) {
            queue.Push(Fake(static_cast<ULONG>(i % 97 + 1), i, &destroyed));
        }
        queue.Push(nullptr);
        producerDone.store(true);
    });
    std::thread consumer([&] {
        int last = -1;
        for (;;) {
            PacketQueue::Head head = queue.TakeHead();
            if (head.count == 0) {
                if (producerDone.load()) {
                    break;
                }
                std::this_thread::yield();
                continue;
            }
            if (!head.element) {
                break; // the marker; anything left behind it was cleared
            }
            const int sequence = SequenceOf(head.element);
            if (sequence <= last) {
                orderKept.store(false);
            }
            last = sequence;
        }
        consumerDone.store(true);
    });
    std::thread clearer([&] {
        while (!consumerDone.load()) {
            queue.Clear();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    producer.join();
    consumer.join();
    clearer.join();

    EXPECT_TRUE(orderKept.load());
    const LONG reported = queue.ByteSize();
    LONG summed = 0;
    for (PacketQueue::Head head = queue.TakeHead(); head.count > 0; head = queue.TakeHead()) {
        summed += head.element ? static_cast<LONG>(head.element->PayloadSize()) : 0;
    }
    EXPECT_EQ(summed, reported);
    EXPECT_EQ(queue.ByteSize(), 0);
    EXPECT_EQ(destroyed.load(), kPackets);
}

// The flow control reads the levels without a lock while both sides work. A queue that
// never holds fewer than kFloor packets must never read as holding fewer, in whatever order
// another core sees the two sides' counts.
TEST(PacketQueueTest, LevelsReadWithoutALockNeverFallBelowWhatTheQueueHeld) {
    constexpr int kFloor = 8;
    constexpr int kPackets = 50000;
    constexpr ULONG kSize = 100;
    PacketQueue queue;
    for (int i = 0; i < kFloor; ++i) {
        queue.Push(Fake(kSize));
    }
    std::atomic<int> pushed{kFloor};
    std::atomic<bool> done{false};
    LONG lowestCount = std::numeric_limits<LONG>::max();
    LONG lowestBytes = std::numeric_limits<LONG>::max();

    std::thread producer([&] {
        for (int i = kFloor; i < kPackets; ++i) {
            queue.Push(Fake(kSize));
            pushed.store(i + 1, std::memory_order_release);
        }
    });
    std::thread consumer([&] {
        // Takes only while more than kFloor remain after the take.
        for (int taken = 0; taken < kPackets - kFloor;) {
            if (pushed.load(std::memory_order_acquire) - taken > kFloor) {
                queue.TakeHead();
                ++taken;
            } else {
                std::this_thread::yield();
            }
        }
        done.store(true);
    });
    std::thread reader([&] {
        while (!done.load()) {
            lowestCount = std::min(lowestCount, queue.Count());
            lowestBytes = std::min(lowestBytes, queue.ByteSize());
        }
    });
    producer.join();
    consumer.join();
    reader.join();

    EXPECT_GE(lowestCount, kFloor);
    EXPECT_GE(lowestBytes, static_cast<LONG>(kFloor * kSize));
    EXPECT_EQ(queue.Count(), kFloor);
}

} // namespace
