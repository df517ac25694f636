// The queue thresholds that decide when the demuxer is asked for data, and the time bound
// on what a dry stream admits.
#include "splitter/flow_control.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

namespace {

// These tests pin down when the demuxer is asked for more data and when delivery threads change
// priority, using plain queue levels and no running graph. One table checks each threshold from
// both sides, and a second covers the time bound on the target queue. A brute-force test then
// compares the shortcut DecideFromTarget with the full walk in DecideQueuesNeedData. The small
// helpers below build the levels that these tests share.
constexpr LONG kNormal = kDeliveryPriorityNormal;
constexpr LONG kBelow = kDeliveryPriorityBelowNormal;
constexpr LONG kMaxLong = std::numeric_limits<LONG>::max();

QueueLevel Pin(LONG count, LONG bytes) {
    return QueueLevel{count, bytes, false};
}
// A level of this kind is never taken as dry, even at zero, but its elements and bytes still count
// towards the totals.
QueueLevel Sparse(LONG count, LONG bytes) {
    return QueueLevel{count, bytes, true};
}
// Over both admission limits by itself (10,000 elements, 5,242,880 bytes). When data is still
// admitted beside it, the reason must be a dry queue and not the totals.
const QueueLevel kFull = Pin(10'000, 6'000'000);
QueueLevel Target(QueueLevel level) {
    level.target = true;
    return level;
}
// Marks the level as quiet, which keeps an empty queue from counting as dry.
QueueLevel Quiet(LONG count, LONG bytes) {
    QueueLevel level = Pin(count, bytes);
    level.quiet = true;
    return level;
}

// One row of the table: the queues in walk order and the current thread priority, then the
// expected answer and priority change.
struct Case {
    const char* name;
    std::vector<QueueLevel> queues;
    LONG priority;
    bool needData;
    PriorityChange change;
};

// The rows fix these bounds. A pin is dry below 10 elements or 102,400 bytes, and nearly empty
// below 3 elements or 34,133 bytes, about a third of that. Totals from 6,667 elements or 3,495,254
// bytes, just over two thirds of the admission limits, raise lowered threads. A change is reported
// only if the priority differs: Pin(2, 50'000) lowers normal threads but gives kNone when they are
// lowered already.
const Case kCases[] = {
    {"no active pins", {}, kNormal, true, PriorityChange::kNone},
    {"a dry audio pin admits whatever the other holds",
     {Pin(20000, 10'000'000), Pin(5, 50'000)},
     kNormal,
     true,
     PriorityChange::kNone},
    {"a nearly empty first pin lowers the delivery threads",
     {Pin(2, 50'000), Pin(20000, 10'000'000)},
     kNormal,
     true,
     PriorityChange::kBelowNormal},
    {"lowered already: nothing more changes",
     {Pin(2, 50'000), Pin(20000, 10'000'000)},
     kBelow,
     true,
     PriorityChange::kNone},
    {"a dry pin stops the walk before the totals can raise",
     {Pin(5000, 4'000'000), Pin(5, 50'000)},
     kBelow,
     true,
     PriorityChange::kNone},
    {"two pins at 10,000 elements together hold the producer",
     {Pin(5000, 200'000), Pin(5000, 200'000)},
     kNormal,
     false,
     PriorityChange::kNone},
    {"full queues raise lowered threads",
     {Pin(5000, 200'000), Pin(5000, 200'000)},
     kBelow,
     false,
     PriorityChange::kNormal},
    {"an empty text pin never runs dry",
     {Sparse(0, 0), Pin(5000, 6'291'456)},
     kNormal,
     false,
     PriorityChange::kNone},
    {"sparse pins count towards the totals",
     {Sparse(9000, 0), Pin(1000, 200'000)},
     kNormal,
     false,
     PriorityChange::kNone},

    // Each boundary pin beside one that alone would hold the producer back.
    {"10 elements and 102,400 bytes is not dry",
     {Pin(10, 102'400), kFull},
     kNormal,
     false,
     PriorityChange::kNone},
    {"9 elements is dry but not nearly empty",
     {Pin(9, 1'000'000), kFull},
     kNormal,
     true,
     PriorityChange::kNone},
    {"102,399 bytes is dry", {Pin(1000, 102'399), kFull}, kNormal, true, PriorityChange::kNone},
    {"3 elements and 34,133 bytes do not lower",
     {Pin(3, 34'133), kFull},
     kNormal,
     true,
     PriorityChange::kNone},
    {"2 elements lower", {Pin(2, 1'000'000), kFull}, kNormal, true, PriorityChange::kBelowNormal},
    {"34,132 bytes lower", {Pin(100, 34'132), kFull}, kNormal, true, PriorityChange::kBelowNormal},

    {"6,666 elements do not raise", {Pin(6666, 200'000)}, kBelow, true, PriorityChange::kNone},
    {"6,667 elements raise", {Pin(6667, 200'000)}, kBelow, true, PriorityChange::kNormal},
    {"3,495,253 bytes do not raise", {Pin(100, 3'495'253)}, kBelow, true, PriorityChange::kNone},
    {"3,495,254 bytes raise", {Pin(100, 3'495'254)}, kBelow, true, PriorityChange::kNormal},

    {"just under both admission limits",
     {Pin(9999, 5'242'879)},
     kNormal,
     true,
     PriorityChange::kNone},
    {"5 MiB holds the producer", {Pin(100, 5'242'880)}, kNormal, false, PriorityChange::kNone},
    {"totals beyond 32 bits do not wrap",
     {Pin(100, kMaxLong), Pin(100, kMaxLong)},
     kBelow,
     false,
     PriorityChange::kNormal},
};

// In the last row two queues of 2,147,483,647 bytes add up to 4,294,967,294. A signed 32-bit sum
// would wrap to -2 and seem to leave room, so the expected refusal proves a wider total.
TEST(FlowControlTest, FollowsTheDryRaiseAndAdmissionThresholds) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.name);
        const FlowDecision decision = DecideQueuesNeedData(c.queues, c.priority);
        EXPECT_EQ(decision.needData, c.needData) << c.name;
        EXPECT_EQ(decision.priorityChange, c.change) << c.name;
    }
}

TEST(FlowControlTest, ADryStreamFeedsNoTargetBeyondTheTimeBoundAndAQuietStreamIsNotDry) {
    struct TimeCase {
        const char* name;
        std::vector<QueueLevel> queues;
        bool targetSpansTooLong;
        bool needData;
    };
    // Once the target spans too long, another queue's dryness no longer admits data. In the second
    // row the totals are 10,005 elements and 6,050,000 bytes, over both limits, so the answer is
    // no; in the fifth they are 105 and 1,050,000, so it is yes.
    const TimeCase cases[] = {
        {"within the bound a dry stream admits", {Target(kFull), Pin(5, 50'000)}, false, true},
        {"beyond it the totals decide", {Target(kFull), Pin(5, 50'000)}, true, false},
        {"whichever comes first", {Pin(5, 50'000), Target(kFull)}, true, false},
        {"the target's own dryness still admits", {Target(Pin(5, 50'000)), kFull}, true, true},
        {"totals below the limits still admit",
         {Target(Pin(100, 1'000'000)), Pin(5, 50'000)},
         true,
         true},
        {"a quiet stream is not dry", {Target(kFull), Quiet(0, 0)}, false, false},
        {"... so the totals decide", {Target(Pin(100, 1'000'000)), Quiet(0, 0)}, false, true},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecideQueuesNeedData(c.queues, kNormal, c.targetSpansTooLong).needData,
                  c.needData);
    }
}

// Every placement of the target among up to three queues of these levels, at either
// priority, with and without a target that spans too long: wherever the target's level
// settles the decision, it is the one the whole walk makes.
TEST(FlowControlTest, TheTargetsOwnAnswerIsTheWalksAnswer) {
    // The levels sit on or near the thresholds and mix the reasons. Pin(10'000, 1'000), for
    // example, reaches the element limit and yet is dry by its bytes, so the order of the checks
    // matters.
    const QueueLevel levels[] = {
        Pin(0, 0),
        Pin(2, 50'000),
        Pin(5, 200'000),
        Pin(100, 34'132),
        Pin(100, 50'000),
        Pin(100, 1'000'000),
        Pin(6667, 200'000),
        Pin(9999, 5'242'879),
        Pin(10'000, 1'000),
        Pin(100, 5'242'880),
        kFull,
        Pin(100, kMaxLong),
        Sparse(0, 0),
        Sparse(10'000, 1'000),
        Quiet(0, 0),
        Quiet(10'000, 6'000'000),
    };
    // Counts the shortcut's answers. The 16 × 16 pairs with a single queue, at two priorities and
    // two span settings, give 1,024 that must be settled, so the final check asks for more than
    // that: otherwise the shortcut would never have answered for two or three queues.
    int settled = 0;
    for (const QueueLevel& target : levels) {
        for (const QueueLevel& other : levels) {
            // One to three queues give 1 + 2 + 3 = 6 places for the target, with each other queue
            // at the same level.
            for (std::size_t count = 1; count <= 3; ++count) {
                for (std::size_t at = 0; at < count; ++at) {
                    std::vector<QueueLevel> queues(count, other);
                    queues[at] = Target(target);
                    for (const LONG priority : {kNormal, kBelow}) {
                        for (const bool tooLong : {false, true}) {
                            SCOPED_TRACE(::testing::Message()
                                         << "target " << target.count << "/" << target.bytes
                                         << " other " << other.count << "/" << other.bytes << " of "
                                         << count << " at " << at << " priority " << priority
                                         << " too long " << tooLong);
                            const std::optional<FlowDecision> early =
                                DecideFromTarget(queues[at], count, priority, tooLong);
                            if (count == 1) {
                                // Alone, the target's span does not matter either.
                                EXPECT_TRUE(early.has_value());
                                EXPECT_EQ(DecideQueuesNeedData(queues, priority, tooLong).needData,
                                          DecideQueuesNeedData(queues, priority, false).needData);
                            }
                            // No early answer means that the other queues matter, so there is
                            // nothing to compare with the walk.
                            if (!early) {
                                continue;
                            }
                            ++settled;
                            const FlowDecision walk =
                                DecideQueuesNeedData(queues, priority, tooLong);
                            EXPECT_EQ(early->needData, walk.needData);
                            EXPECT_EQ(early->priorityChange, walk.priorityChange);
                        }
                    }
                }
            }
        }
    }
    // Beyond the single queue, the dry and the too-long cases are met.
    EXPECT_GT(settled, 16 * 16 * 4);
}

// The cap is 500 × 1,048,576 = 524,288,000 bytes. A queue holding exactly that much still has
// room, and one byte more closes it.
TEST(FlowControlTest, PinQueueCapIs500MiBInclusive) {
    EXPECT_TRUE(PinQueueHasRoom(524'288'000));
    EXPECT_FALSE(PinQueueHasRoom(524'288'001));
    EXPECT_FALSE(PinQueueHasRoom(kMaxLong));
}

} // namespace
