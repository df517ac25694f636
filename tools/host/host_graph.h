// HostGraph: the filter graph a host builds and plays, reached only through the framework's
// standard interfaces (CoCreateInstance of CLSID_FilterGraph: IGraphBuilder, IMediaControl,
// IMediaEventEx, IMediaSeeking), with one null sink of the host's own per stream.
//
// The sinks' callbacks run on the splitter's delivery threads; they must not call into the
// graph. Destroying the graph stops it first, so no callback runs afterwards.
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/sdk/graph_interfaces.h"
#include "platform/sink/sink_filter.h"

#include <functional>
#include <string>
#include <vector>

class HostGraph {
public:
    HostGraph() = default;
    ~HostGraph();
    HostGraph(const HostGraph&) = delete;
    HostGraph& operator=(const HostGraph&) = delete;

    // Needs COM on the calling thread.
    [[nodiscard]] HRESULT Create();

    IGraphBuilder* Builder() const { return builder.Get(); }
    // Seeking through the graph, which hands it to the splitter.
    IMediaSeeking* Seeking() const { return seeking.Get(); }

    // Adds a null sink named `name` and connects `out` to it.
    [[nodiscard]] HRESULT ConnectNullSink(IPin* out, const std::string& name,
                                          SinkCallback callback);
    // Every sink hands on each sample once its time has come, at `rate` times real speed,
    // as a player's renderers do (see SamplePacer); 0 takes samples as they come.
    void PaceSinks(double rate);

    // Runs until every sink has seen the end of its stream, calling `tick` on this thread
    // about ten times a second meanwhile. S_OK when playback completed; the event's code
    // otherwise (an abort) as a failure.
    [[nodiscard]] HRESULT Play(const std::function<void()>& tick);
    void Stop();

private:
    ComPtr<IGraphBuilder> builder;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEventEx> events;
    ComPtr<IMediaSeeking> seeking;
    std::vector<ComPtr<CSinkFilter>> sinks;
};
