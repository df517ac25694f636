// The producer-side flow-control rules: when the worker may queue more data, and when the
// delivery threads' priority changes.
//
// The rules keep every non-sparse stream supplied with at least about 100 KB and 10 samples
// while keeping the read-ahead of all streams together to a few megabytes. When a queue is
// nearly dry the delivery threads drop below normal priority, so that the worker (at normal
// priority) can refill it; once the queues hold plenty they return to normal.
//
// Memory is bounded by time too. A stream that is not consumed while another is dry (a
// real-time renderer, and audio that ended early, starts late or lags) would otherwise take
// data up to the per-pin cap. So a dry stream admits the target only while the target's
// queue spans at most the time bound, and a stream that has had no packet for more than the
// bound of file time (it ended, or starts later) does not count as dry. A stream whose data
// lies within the bound of the others in the file still counts as dry and still gets it:
// the target it waits behind is admitted until the worker reaches it.
//
// Pure functions: the filter gathers the levels and applies the decision.
#pragma once

#include "platform/sdk/reference_time_units.h"
#include "platform/sdk/wintypes.h"
#include "platform/win32/thread_handle.h"

#include <cstddef>
#include <optional>
#include <span>

// A stream is running dry below either of these.
inline constexpr LONG kDryCount = 10;
inline constexpr LONG kDryBytes = 102'400;
// A dry stream lowers the delivery threads below either of these.
inline constexpr LONG kLowerPriorityCount = 3;
inline constexpr LONG kLowerPriorityBytes = 34'133;
// The delivery threads return to normal priority above either of these totals.
inline constexpr LONG kRaisePriorityCount = 6'666;
inline constexpr LONG kRaisePriorityBytes = 3'495'253;
// The producer is admitted while the totals stay below both of these.
inline constexpr LONG kAdmitCount = 10'000;
inline constexpr LONG kAdmitBytes = 5 * 1024 * 1024;
// A pin's own queue admits more data only up to this many bytes (500 MiB), so one stream that
// is not consumed cannot take memory without bound.
inline constexpr LONG kMaxPinQueueBytes = 500 * 1024 * 1024;

// The default time bound (10 s): a few seconds beyond the time the dry level holds of an
// ordinary audio stream (100 KB is about 6.7 s of AAC at 128 kbit/s), so that the byte
// levels alone decide on interleaved files, while a 20 Mbit/s video queue stays near 25 MB.
inline constexpr REFERENCE_TIME kDefaultQueueTimeBound = 10 * kReferenceTimePerSecond;

// Values of the filter's deliveryPriority.
inline constexpr LONG kDeliveryPriorityNormal = THREAD_PRIORITY_NORMAL;
inline constexpr LONG kDeliveryPriorityBelowNormal = THREAD_PRIORITY_BELOW_NORMAL;

// Whether a queue's levels are below those that keep a stream supplied.
constexpr bool IsBelowDryLevels(LONG count, LONG bytes) {
    return count < kDryCount || bytes < kDryBytes;
}

// One active pin's queue as the flow control sees it.
struct QueueLevel {
    LONG count = 0;
    LONG bytes = 0;
    bool sparse = false; // text or script commands: never running dry
    bool quiet = false;  // no packet for more than the time bound of file time: never dry
                         // (only looked at, and so only found, where the levels are dry)
    bool target = false; // the pin that the packet waiting for admission goes to
};

enum class PriorityChange {
    kNone,
    kBelowNormal, // lower every running delivery thread; deliveryPriority becomes -1
    kNormal,      // raise every running delivery thread; deliveryPriority becomes 0
};

struct FlowDecision {
    bool needData = true;
    PriorityChange priorityChange = PriorityChange::kNone;
};

// `activeQueues` in the order of the filter's active pins. Pins after the first dry one that
// admits are not looked at. `targetSpansTooLong`: the target's queued data spans more than
// the time bound, so only its own dryness or the totals admit it.
FlowDecision DecideQueuesNeedData(std::span<const QueueLevel> activeQueues, LONG deliveryPriority,
                                  bool targetSpansTooLong = false);

// DecideQueuesNeedData's decision where the target's own level settles it, without the
// levels of the others: `target` (an active queue, levels not negative) is the only one of
// `activeQueues`; or it is running dry while the delivery threads are below normal already
// (some dry queue admits, and none can lower them further); or its data spans too long and
// its own level reaches an admission limit (no dry queue admits it then, and the totals
// reach the limits and pass the raise levels). Nothing otherwise.
std::optional<FlowDecision> DecideFromTarget(const QueueLevel& target, std::size_t activeQueues,
                                             LONG deliveryPriority, bool targetSpansTooLong);

// Whether a pin whose queue holds `queueBytes` may take another packet.
constexpr bool PinQueueHasRoom(LONG queueBytes) {
    return queueBytes <= kMaxPinQueueBytes;
}
