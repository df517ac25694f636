/*
 * Builds a DirectShow graph of a file source joined to the module's splitter, then records the
 * splitter's output pins with their names and media types. Open works in a fixed order: graph,
 * splitter, settings, source, connection, outputs. The first step that fails ends it, with the
 * step and its error code in `reason`. Duration then asks the same graph.
 */
#include "tools/splitter_graph.h"

#include "splitter/private_interfaces.h"
#include "tools/filter_pins.h"
#include "tools/wide_text.h"

namespace {

std::string Because(const char* what, HRESULT hr) {
    return std::string(what) + " (error " + HresultText(hr) + ")";
}

} // namespace

HRESULT SplitterGraph::SetParameter(LONG id, LONG value) {
    ComPtr<IVTFLVBackdoor> backdoor;
    HRESULT hr = splitter.As(IID_IVTFLVBackdoor, backdoor);
    return FAILED(hr) ? hr : backdoor->SetParameter(id, &value);
}

// The first failure skips the later settings and is returned. Both Annex B settings are sent even
// when off, but ISnapThumb is requested only when a thumbnail is wanted, so a splitter without it
// still opens otherwise.
HRESULT SplitterGraph::ApplySettings(const SplitterSettings& settings) {
    HRESULT hr = SetParameter(kBackdoorAvcAnnexB, settings.avcAnnexB ? 1 : 0);
    if (SUCCEEDED(hr))
        hr = SetParameter(kBackdoorHevcAnnexB, settings.hevcAnnexB ? 1 : 0);
    if (SUCCEEDED(hr) && settings.thumbnail) {
        ComPtr<ISnapThumb> thumb;
        hr = splitter.As(IID_ISnapThumb, thumb);
        if (SUCCEEDED(hr))
            hr = thumb->SetThumbnailMode(TRUE);
    }
    return hr;
}

bool SplitterGraph::Open(SplitterModule& module, const std::filesystem::path& file,
                         const SplitterSettings& settings, std::string& reason) {
    HRESULT hr = graph.Create();
    if (FAILED(hr)) {
        reason = Because("no filter graph", hr);
        return false;
    }
    hr = module.CreateSplitter(splitter);
    if (FAILED(hr)) {
        reason = Because("the module did not create the splitter", hr);
        return false;
    }
    hr = ApplySettings(settings);
    if (FAILED(hr)) {
        reason = Because("the splitter refused a setting", hr);
        return false;
    }
    ComPtr<IBaseFilter> source;
    hr = graph.Builder()->AddSourceFilter(WidePath(file).c_str(), WIDE("Source"), source.Receive());
    if (FAILED(hr)) {
        reason = Because("the file source cannot open it", hr);
        return false;
    }
    hr = graph.Builder()->AddFilter(splitter.Get(), WIDE("FLV Splitter"));
    const auto sourceOutputs = FilterPins(source.Get(), PINDIR_OUTPUT);
    const auto splitterInputs = FilterPins(splitter.Get(), PINDIR_INPUT);
    if (FAILED(hr) || sourceOutputs.empty() || splitterInputs.empty()) {
        // A missing pin can come with a successful `hr`, so E_UNEXPECTED gives the message an
        // error code.
        reason = Because("the graph cannot be built", FAILED(hr) ? hr : E_UNEXPECTED);
        return false;
    }
    // ConnectDirect puts no other filter between the two pins, and the null type leaves the choice
    // of media type to them.
    hr = graph.Builder()->ConnectDirect(sourceOutputs.front().Get(), splitterInputs.front().Get(),
                                        nullptr);
    if (FAILED(hr)) {
        reason = Because("the splitter finds no audio or video stream it can offer", hr);
        return false;
    }
    for (ComPtr<IPin>& pin : FilterPins(splitter.Get(), PINDIR_OUTPUT)) {
        OutputStream stream;
        stream.name = PinName(pin.Get());
        PreferredMediaType(pin.Get(), stream.type);
        // Moved last, because the name and type are read through the pin.
        stream.pin = std::move(pin);
        outputs.push_back(std::move(stream));
    }
    return true;
}

// In units of 100 ns, so 10,000,000 is one second; 0 when the graph has no seeking interface or
// the query fails.
REFERENCE_TIME SplitterGraph::Duration() const {
    LONGLONG duration = 0;
    IMediaSeeking* seeking = graph.Seeking();
    if (!seeking || FAILED(seeking->GetDuration(&duration)))
        return 0;
    return duration;
}
