// Playing a built graph to its end through the framework's media control and events.
#include "tests/windows/graph_playback.h"

namespace {

constexpr LONG kPollMs = 100;

} // namespace

bool GraphPlayback::Attach(IGraphBuilder* builder) {
    const ComPtr<IGraphBuilder> graph(builder);
    return SUCCEEDED(graph.As(IID_IMediaControl, control)) &&
           SUCCEEDED(graph.As(IID_IMediaEventEx, eventQueue)) &&
           SUCCEEDED(graph.As(IID_IMediaSeeking, seeking));
}

bool GraphPlayback::RunToCompletion(std::chrono::seconds deadline) {
    if (FAILED(control->Run())) {
        return false;
    }
    const auto end = std::chrono::steady_clock::now() + deadline;
    // Each pass takes one event or waits one poll interval; the deadline bounds the loop.
    while (std::chrono::steady_clock::now() < end) {
        GraphEventRecord event;
        if (eventQueue->GetEvent(&event.code, &event.param1, &event.param2, kPollMs) != S_OK) {
            continue;
        }
        eventQueue->FreeEventParams(event.code, event.param1, event.param2);
        if (event.code == EC_COMPLETE) {
            return true;
        }
        if (event.code == EC_USERABORT || event.code == EC_ERRORABORT) {
            return false;
        }
        events.push_back(event);
    }
    return false;
}

void GraphPlayback::DrainEvents() {
    GraphEventRecord event;
    // A stopped graph holds a few events at most; the bound only guards against a runtime
    // that keeps producing them.
    for (int i = 0; i < 10000; ++i) {
        if (eventQueue->GetEvent(&event.code, &event.param1, &event.param2, 0) != S_OK) {
            return;
        }
        eventQueue->FreeEventParams(event.code, event.param1, event.param2);
    }
}
