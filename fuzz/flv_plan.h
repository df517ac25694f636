// The plan in front of an input of the FLV splitter's targets (flv_graph, flv_demuxer): the
// settings and the seeks, read from the first kFlvPlanBytes bytes, so that both targets take
// the same inputs and share their seeds.
//
//   byte 0: bit 0 thumbnail mode, bit 1 H.264 start codes, bit 2 HEVC start codes, bit 3 arm
//           the keyframe seek before every seek, bit 4 a stop position for the first
//           segment, bit 5 playback rate 2, bits 6-7 the number of seeks (0 to 3);
//   bytes 1-3: the seek targets in 128ths of the duration (so up to twice the duration), or
//           in seconds when the file has no duration; byte 3 also places the stop position;
//   byte 4: bit 0 seek through the first output pin instead of the filter, bit 1 then
//           connect the input again (a second discovery) and play once more.
// The rate and the pin seeking matter only in a graph.
#pragma once

#include "flv/flv_splitter.h"
#include "fuzz/fuzz_targets.h"
#include "platform/com/com_ptr.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

inline constexpr int kFlvPlanMaxSeeks = 3;

struct FlvPlan {
    bool thumbnail = false;
    LONG avcAnnexB = 0;
    LONG hevcAnnexB = 0;
    bool keyframeSeek = false;
    bool stopPosition = false;
    double rate = 1.0;
    int seeks = 0;
    std::array<std::uint8_t, kFlvPlanMaxSeeks> targets{};
    bool pinSeeking = false;
    bool reconnect = false;
};

// The plan of an input, or nothing when the input is shorter than a plan; the file follows it.
std::optional<FlvPlan> ReadFlvPlan(const std::uint8_t* data, std::size_t size);

// A plan byte as a time: `fraction` 128ths of `duration`, or seconds without a duration.
REFERENCE_TIME PlanTargetTime(std::uint8_t fraction, REFERENCE_TIME duration);

// A new splitter with the plan's settings: its non-delegating unknown goes to `owner`, which
// keeps it alive; null (with `owner` empty or holding the half-made object) on failure.
CFLVSplitter* CreatePlannedSplitter(const FlvPlan& plan, ComPtr<IUnknown>& owner, HRESULT& hr);
