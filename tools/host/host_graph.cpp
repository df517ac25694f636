/*
 * Builds a filter graph around one COM object seen through four interfaces, adds a null sink for
 * each pin it is handed, and runs until the graph signals its end. Create comes first, as it fills
 * the pointers the other calls use; only Stop checks for a graph that was never made. PaceSinks
 * reaches just the sinks connected before it.
 */
#include "tools/host/host_graph.h"

#include "platform/com/com_activation.h"
#include "tools/cli/wide_text.h"

namespace {

constexpr LONG kTickMs = 100;

} // namespace

HostGraph::~HostGraph() {
    Stop();
}

HRESULT HostGraph::Create() {
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, reinterpret_cast<void**>(builder.Receive()));
    if (SUCCEEDED(hr)) {
        hr = builder.As(IID_IMediaControl, control);
    }
    if (SUCCEEDED(hr)) {
        hr = builder.As(IID_IMediaEventEx, events);
    }
    if (SUCCEEDED(hr)) {
        hr = builder.As(IID_IMediaSeeking, seeking);
    }
    return hr;
}

HRESULT HostGraph::ConnectNullSink(IPin* out, const std::string& name, SinkCallback callback) {
    ComPtr<CSinkFilter> sink;
    HRESULT hr = CSinkFilter::Create(sink, std::move(callback));
    if (FAILED(hr)) {
        return hr;
    }
    hr = builder->AddFilter(sink.Get(), ToWide(name).c_str());
    if (FAILED(hr)) {
        return hr;
    }
    sinks.push_back(sink);
    return builder->ConnectDirect(out, &sink->InputPin(), nullptr);
}

void HostGraph::PaceSinks(double rate) {
    for (const ComPtr<CSinkFilter>& sink : sinks) {
        sink->SetPacing(rate);
    }
}

HRESULT HostGraph::Play(const std::function<void()>& tick) {
    HRESULT hr = control->Run();
    if (FAILED(hr)) {
        return hr;
    }
    for (;;) {
        LONG code = 0;
        hr = events->WaitForCompletion(kTickMs, &code);
        // On a timeout WaitForCompletion returns E_ABORT, so here it means "still playing". A real
        // abort comes as a success with its event code, and the last line turns that into a
        // failure.
        if (hr == E_ABORT) {
            if (tick) {
                tick();
            }
            continue;
        }
        if (FAILED(hr)) {
            return hr;
        }
        return code == EC_COMPLETE ? S_OK : E_ABORT;
    }
}

void HostGraph::Stop() {
    if (control) {
        control->Stop();
    }
}
