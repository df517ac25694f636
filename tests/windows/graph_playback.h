// Playing a built graph to its end through the framework's own IMediaControl and
// IMediaEventEx, collecting the events the filters send on the way.
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/sdk/graph_interfaces.h"

#include <chrono>
#include <vector>

struct GraphEventRecord {
    LONG code = 0;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
};

class GraphPlayback {
public:
    // `builder` is the graph's IGraphBuilder; false when it lacks the control interfaces.
    bool Attach(IGraphBuilder* builder);

    IMediaControl* Control() const { return control.Get(); }
    IMediaSeeking* Seeking() const { return seeking.Get(); }

    // Run, then take events until EC_COMPLETE. False on an abort event, a failure, or when
    // `deadline` passes first. The other events are kept in `events`.
    bool RunToCompletion(std::chrono::seconds deadline);
    // Takes and forgets every queued event (what a stopped playback left behind).
    void DrainEvents();

    std::vector<GraphEventRecord> events;

private:
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEventEx> eventQueue;
    ComPtr<IMediaSeeking> seeking;
};
