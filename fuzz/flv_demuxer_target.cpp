// The FLV splitter's discovery, demux loop and seeks on the calling thread: no graph, no
// worker, no delivery threads, so that each input costs only the reading. Every packet the
// routing hands on goes to a CheckedPacketSink. What only threads can show (flushes, the
// hand-shake of a seek, delivery) is the graph target's.
//
// Input: the plan of fuzz/flv_plan.h (the graph target's inputs, so the two share seeds and
// corpora), then the FLV file. Segments: the first from 0 to the end or the planned stop,
// then one per planned seek, each to the same stop; with the reconnection, a second
// discovery over the same bytes and a segment to its end.
#include "fuzz/checked_packet_sink.h"
#include "fuzz/flv_plan.h"
#include "fuzz/fuzz_targets.h"

#include "platform/source/memory_async_reader.h"
#include "splitter/synchronous_demuxer.h"

#include <optional>
#include <vector>

namespace {

// Discovery over the bytes; the duration it found, or nothing when it failed.
std::optional<REFERENCE_TIME> Connect(CSynchronousDemuxer& demuxer, CFLVSplitter& splitter,
                                      const std::vector<BYTE>& file) {
    const ComPtr<CMemoryAsyncReader> reader = CMemoryAsyncReader::Create(file);
    LONGLONG duration = 0;
    if (!reader || FAILED(demuxer.Connect(reader.Get())) ||
        FAILED(splitter.GetDuration(&duration))) {
        return std::nullopt;
    }
    return duration;
}

void PlayPlan(CSynchronousDemuxer& demuxer, CFLVSplitter& splitter, const FlvPlan& plan,
              REFERENCE_TIME duration) {
    const REFERENCE_TIME stop =
        plan.stopPosition ? PlanTargetTime(plan.targets[kFlvPlanMaxSeeks - 1], duration) : duration;
    if (!demuxer.PlaySegment(0, stop)) {
        return;
    }
    for (int i = 0; i < plan.seeks; ++i) {
        if (plan.keyframeSeek) {
            splitter.SetSeekingProperty(1);
        }
        demuxer.PlaySegment(PlanTargetTime(plan.targets[static_cast<std::size_t>(i)], duration),
                            stop);
    }
}

} // namespace

int FuzzFlvDemuxer(const std::uint8_t* data, std::size_t size) {
    const std::optional<FlvPlan> planned = ReadFlvPlan(data, size);
    if (!planned) {
        return 0;
    }
    const FlvPlan& plan = *planned;
    const std::vector<BYTE> file(data + kFlvPlanBytes, data + size);
    ComPtr<IUnknown> owner;
    HRESULT hr = S_OK;
    CFLVSplitter* splitter = CreatePlannedSplitter(plan, owner, hr);
    if (!splitter) {
        return 0;
    }
    CheckedPacketSink sink(file.size(), plan.thumbnail);
    CSynchronousDemuxer demuxer(*splitter, sink);
    std::optional<REFERENCE_TIME> duration = Connect(demuxer, *splitter, file);
    if (!duration) {
        return 0;
    }
    sink.SetDuration(*duration);
    PlayPlan(demuxer, *splitter, plan, *duration);
    if (plan.reconnect) {
        duration = Connect(demuxer, *splitter, file);
        if (duration) {
            sink.SetDuration(*duration);
            sink.Reconnected();
            demuxer.PlaySegment(0, *duration);
        }
    }
    return 0;
}
