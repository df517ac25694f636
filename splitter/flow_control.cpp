/*
 * Turns queue levels into an admission answer and an optional priority change for the delivery
 * threads. DecideFromTarget tries to settle it from the target's queue alone and returns nothing
 * when the other queues matter. DecideQueuesNeedData scans the active queues: the first dry one
 * that admits ends the scan, otherwise the totals decide. Neither keeps state, so the current
 * priority comes in as an argument.
 */
#include "splitter/flow_control.h"

#include <cstdint>

namespace {

bool IsRunningDry(const QueueLevel& level) {
    return !level.sparse && !level.quiet && IsBelowDryLevels(level.count, level.bytes);
}

bool IsNearlyEmpty(const QueueLevel& level) {
    return level.count < kLowerPriorityCount || level.bytes < kLowerPriorityBytes;
}

} // namespace

std::optional<FlowDecision> DecideFromTarget(const QueueLevel& target, std::size_t activeQueues,
                                             LONG deliveryPriority, bool targetSpansTooLong) {
    if (activeQueues == 1) {
        return DecideQueuesNeedData(std::span(&target, 1), deliveryPriority, targetSpansTooLong);
    }
    if (IsRunningDry(target) && deliveryPriority == kDeliveryPriorityBelowNormal) {
        return FlowDecision{};
    }
    if (targetSpansTooLong && !IsRunningDry(target) &&
        (target.count >= kAdmitCount || target.bytes >= kAdmitBytes)) {
        return FlowDecision{false, deliveryPriority != kDeliveryPriorityNormal
                                       ? PriorityChange::kNormal
                                       : PriorityChange::kNone};
    }
    return std::nullopt;
}

FlowDecision DecideQueuesNeedData(std::span<const QueueLevel> activeQueues, LONG deliveryPriority,
                                  bool targetSpansTooLong) {
    // 64-bit totals: the per-queue values are saturated 32-bit numbers and may add up past
    // the 32-bit range.
    std::int64_t totalCount = 0;
    std::int64_t totalBytes = 0;
    for (const QueueLevel& level : activeQueues) {
        // Once the target spans too long, another queue's dryness no longer admits it; that queue
        // just counts towards the totals.
        if (IsRunningDry(level) && (!targetSpansTooLong || level.target)) {
            FlowDecision decision;
            // A queue of 5 samples and 50,000 bytes is dry but not nearly empty, so it admits
            // without a priority change; with 2 samples it also lowers the threads.
            if (deliveryPriority != kDeliveryPriorityBelowNormal && IsNearlyEmpty(level)) {
                decision.priorityChange = PriorityChange::kBelowNormal;
            }
            return decision;
        }
        totalCount += level.count;
        totalBytes += level.bytes;
    }
    FlowDecision decision;
    if (deliveryPriority != kDeliveryPriorityNormal &&
        (totalCount > kRaisePriorityCount || totalBytes > kRaisePriorityBytes)) {
        decision.priorityChange = PriorityChange::kNormal;
    }
    decision.needData = totalCount < kAdmitCount && totalBytes < kAdmitBytes;
    return decision;
}
