/*
 * Turns the leading bytes of a fuzz input into settings and seek targets, and creates a splitter
 * with those settings. ReadFlvPlan leaves the targets as raw bytes, because PlanTargetTime needs a
 * duration to scale them and the plan is read without one.
 */
#include "fuzz/flv_plan.h"

#include "platform/sdk/reference_time_units.h"

#include <span>

std::optional<FlvPlan> ReadFlvPlan(const std::uint8_t* data, std::size_t size) {
    if (size < kFlvPlanBytes) {
        return std::nullopt;
    }
    const std::span<const std::uint8_t, kFlvPlanBytes> bytes(data, kFlvPlanBytes);
    const std::uint8_t flags = bytes[0];
    FlvPlan plan;
    plan.thumbnail = (flags & 0x01) != 0;
    plan.avcAnnexB = (flags >> 1) & 1;
    plan.hevcAnnexB = (flags >> 2) & 1;
    plan.keyframeSeek = (flags & 0x08) != 0;
    plan.stopPosition = (flags & 0x10) != 0;
    plan.rate = (flags & 0x20) != 0 ? 2.0 : 1.0;
    // Two bits remain, so the count is 0 to 3 and stays within the targets: flags of 0xD0 give 3
    // seeks and a stop position.
    plan.seeks = flags >> 6;
    for (int i = 0; i < kFlvPlanMaxSeeks; ++i) {
        plan.targets[static_cast<std::size_t>(i)] = bytes[static_cast<std::size_t>(i) + 1];
    }
    plan.pinSeeking = (bytes[4] & 0x01) != 0;
    plan.reconnect = (bytes[4] & 0x02) != 0;
    return plan;
}

// A fraction of 128 is the duration itself: with 10 s, 64 gives 5 s and 192 gives 15 s.
REFERENCE_TIME PlanTargetTime(std::uint8_t fraction, REFERENCE_TIME duration) {
    if (duration <= 0) {
        return fraction * kReferenceTimePerSecond;
    }
    // Durations come from the file: scale in floating point so that no product overflows.
    return static_cast<REFERENCE_TIME>(static_cast<double>(duration) * fraction / 128.0);
}

CFLVSplitter* CreatePlannedSplitter(const FlvPlan& plan, ComPtr<IUnknown>& owner, HRESULT& hr) {
    hr = S_OK;
    CUnknown* created = CFLVSplitter::CreateInstance(nullptr, &hr);
    if (!created) {
        return nullptr;
    }
    // Set before hr is tested, so that a half-made object has its owner on the failure path too.
    owner = ComPtr<IUnknown>(created->GetOwner());
    if (FAILED(hr)) {
        return nullptr;
    }
    auto* splitter = static_cast<CFLVSplitter*>(created);
    if (plan.thumbnail) {
        splitter->SetThumbnailMode(TRUE);
    }
    LONG value = plan.avcAnnexB;
    splitter->SetParameter(kBackdoorAvcAnnexB, &value);
    value = plan.hevcAnnexB;
    splitter->SetParameter(kBackdoorHevcAnnexB, &value);
    return splitter;
}
