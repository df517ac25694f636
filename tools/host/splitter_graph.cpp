/*
 * Assembles source and splitter into a graph and keeps the splitter's output pins for the
 * commands. Open runs first and fills the list of outputs; ConnectNullSinks then gives each one a
 * sink, and Seek and Duration go through the graph's seeking interface. Each step that can fail
 * stops the sequence and puts its HRESULT into the reason, leaving in place what was built so far.
 */
#include "tools/host/splitter_graph.h"

#include "splitter/private_interfaces.h"
#include "tools/cli/wide_text.h"
#include "tools/host/filter_pins.h"

HRESULT SplitterGraph::SetParameter(LONG id, LONG value) {
    ComPtr<IVTFLVBackdoor> backdoor;
    HRESULT hr = splitter.As(IID_IVTFLVBackdoor, backdoor);
    // The interface takes a pointer, so it gets the address of this call's own copy.
    return FAILED(hr) ? hr : backdoor->SetParameter(id, &value);
}

HRESULT SplitterGraph::ApplySettings(const SplitterSettings& settings) {
    // Both Annex B switches are written even when false, so these settings replace whatever the
    // module had. The jump repair and thumbnail mode are written only when asked for, and
    // otherwise keep the module's state.
    HRESULT hr = SetParameter(kBackdoorAvcAnnexB, settings.avcAnnexB ? 1 : 0);
    if (SUCCEEDED(hr)) {
        hr = SetParameter(kBackdoorHevcAnnexB, settings.hevcAnnexB ? 1 : 0);
    }
    if (SUCCEEDED(hr) && settings.forwardJumpRepairMs > 0) {
        hr = SetParameter(kBackdoorForwardJumpRepairMs, settings.forwardJumpRepairMs);
    }
    if (SUCCEEDED(hr) && settings.thumbnail) {
        ComPtr<ISnapThumb> thumb;
        hr = splitter.As(IID_ISnapThumb, thumb);
        if (SUCCEEDED(hr)) {
            hr = thumb->SetThumbnailMode(TRUE);
        }
    }
    return hr;
}

bool SplitterGraph::Open(SplitterModule& module, const std::filesystem::path& file,
                         const SplitterSettings& settings, std::string& reason) {
    HRESULT hr = graph.Create();
    if (FAILED(hr)) {
        reason = WithError("no filter graph", hr);
        return false;
    }
    hr = module.CreateSplitter(splitter);
    if (FAILED(hr)) {
        reason = WithError("the module did not create the splitter", hr);
        return false;
    }
    hr = ApplySettings(settings);
    if (FAILED(hr)) {
        reason = WithError("the splitter refused a setting", hr);
        return false;
    }
    ComPtr<IBaseFilter> source;
    hr = graph.Builder()->AddSourceFilter(WidePath(file).c_str(), WIDE("Source"), source.Receive());
    if (FAILED(hr)) {
        reason = WithError("the file source cannot open it", hr);
        return false;
    }
    // The result is checked only after the pins are listed, so one test covers a refused filter
    // and a missing pin. In the second case hr is a success, and E_UNEXPECTED takes its place in
    // the message.
    hr = graph.Builder()->AddFilter(splitter.Get(), WIDE("FLV Splitter"));
    const auto sourceOutputs = FilterPins(source.Get(), PINDIR_OUTPUT);
    const auto splitterInputs = FilterPins(splitter.Get(), PINDIR_INPUT);
    if (FAILED(hr) || sourceOutputs.empty() || splitterInputs.empty()) {
        reason = WithError("the graph cannot be built", FAILED(hr) ? hr : E_UNEXPECTED);
        return false;
    }
    hr = graph.Builder()->ConnectDirect(sourceOutputs.front().Get(), splitterInputs.front().Get(),
                                        nullptr);
    if (FAILED(hr)) {
        reason = WithError("the splitter finds no audio or video stream it can offer", hr);
        return false;
    }
    // The outputs are listed only now because stream discovery happens while the input connects.
    // Their order here gives the index that ConnectNullSinks passes to the sink factory.
    for (ComPtr<IPin>& pin : FilterPins(splitter.Get(), PINDIR_OUTPUT)) {
        OutputStream stream;
        stream.name = PinName(pin.Get());
        // A pin that offers no type keeps an empty one, which the reports call an unknown codec.
        static_cast<void>(PreferredMediaType(pin.Get(), stream.type));
        stream.pin = std::move(pin);
        outputs.push_back(std::move(stream));
    }
    return true;
}

bool SplitterGraph::ConnectNullSinks(const SinkFactory& sinkFor, std::string& reason) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        // The factory is called just before its pin connects, so after a failure the later outputs
        // get no callback, while the earlier ones stay connected.
        const HRESULT hr =
            graph.ConnectNullSink(outputs[i].pin.Get(), outputs[i].name, sinkFor(i, outputs[i]));
        if (FAILED(hr)) {
            reason = WithError("the " + outputs[i].name + " pin does not connect", hr);
            return false;
        }
    }
    return true;
}

bool SplitterGraph::Seek(const PlaybackRange& range, bool keyframeSeek, std::string& reason) {
    HRESULT hr = S_OK;
    // Arming must come before the range is set, since the mode applies to one seek only. If it
    // fails, the range is not applied.
    if (keyframeSeek) {
        ComPtr<IVTSeekingProperty> property;
        hr = splitter.As(IID_IVTSeekingProperty, property);
        if (SUCCEEDED(hr)) {
            hr = property->SetSeekingProperty(1);
        }
    }
    if (SUCCEEDED(hr)) {
        hr = ApplyPlaybackRange(graph.Seeking(), range);
    }
    if (FAILED(hr)) {
        reason = WithError("the splitter refused the seek", hr);
    }
    return SUCCEEDED(hr);
}

REFERENCE_TIME SplitterGraph::Duration() const {
    LONGLONG duration = 0;
    IMediaSeeking* seeking = graph.Seeking();
    // Zero stands for an unknown duration, both before the graph exists and when the query fails.
    if (!seeking || FAILED(seeking->GetDuration(&duration))) {
        return 0;
    }
    return duration;
}
