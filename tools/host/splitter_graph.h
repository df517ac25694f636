// The graph of info, packets and extract: the file source, the splitter made by the loaded
// module, and the splitter's output pins with the types they offer; null sinks are added by
// the command. The private settings are made through the filter's interfaces before the
// input connects, as stream discovery reads them then.
#pragma once

#include "platform/com/com_ptr.h"
#include "tools/host/host_graph.h"
#include "tools/host/playback_range.h"
#include "tools/host/splitter_module.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct SplitterSettings {
    bool avcAnnexB = false;
    bool hevcAnnexB = false;
    bool thumbnail = false;
    // Forward jumps of the tag time beyond this many ms are repaired; 0 leaves the module's
    // own setting (off, unless its INI file says otherwise).
    std::int32_t forwardJumpRepairMs = 0;
};

struct OutputStream {
    ComPtr<IPin> pin;
    std::string name;
    CMediaType type;
};

// The callback of the sink for the index-th output stream.
using SinkFactory = std::function<SinkCallback(std::size_t index, const OutputStream& stream)>;

class SplitterGraph {
public:
    // Source and splitter connected; false with the reason for the message.
    [[nodiscard]] bool Open(SplitterModule& module, const std::filesystem::path& file,
                            const SplitterSettings& settings, std::string& reason);

    HostGraph& Graph() { return graph; }
    IBaseFilter* Splitter() const { return splitter.Get(); }
    const std::vector<OutputStream>& Outputs() const { return outputs; }
    // A null sink on every output pin; false with the reason.
    [[nodiscard]] bool ConnectNullSinks(const SinkFactory& sinkFor, std::string& reason);
    // IVTFLVBackdoor::SetParameter, which the filter accepts in every state.
    [[nodiscard]] HRESULT SetParameter(LONG id, LONG value);
    // The range through the graph's IMediaSeeking, after arming the splitter's one-shot
    // keyframe seek (IVTSeekingProperty) when asked; false with the reason.
    [[nodiscard]] bool Seek(const PlaybackRange& range, bool keyframeSeek, std::string& reason);
    // The duration the splitter reports through the graph's IMediaSeeking.
    REFERENCE_TIME Duration() const;

private:
    [[nodiscard]] HRESULT ApplySettings(const SplitterSettings& settings);

    // Declared first, destroyed last: the graph holds the filters the pins belong to.
    HostGraph graph;
    ComPtr<IBaseFilter> splitter;
    std::vector<OutputStream> outputs;
};
