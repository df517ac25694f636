// What a sink filter hands to its callback: one event per sample, new segment, flush step
// and end of stream, in the order they reached the sink's input pin.
#pragma once

#include "platform/sdk/am_media_type.h"
#include "platform/sdk/wintypes.h"

#include <functional>
#include <span>

enum class SinkEventKind {
    kSample,
    kNewSegment,
    kBeginFlush,
    kEndFlush,
    kEndOfStream,
};

struct SinkEvent {
    SinkEventKind kind = SinkEventKind::kSample;

    // kSample. `payload` is the sample's valid data (its actual length, cut to its buffer)
    // and points into the sample: it is valid only during the callback.
    std::span<const BYTE> payload;
    LONG actualLength = 0;
    bool hasStart = false; // the sample carries a start time
    bool hasStop = false;  // ... and a stop time
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool syncPoint = false;
    bool discontinuity = false;
    bool preroll = false;
    // The format change the sample carries, or null; valid only during the callback.
    const AM_MEDIA_TYPE* mediaType = nullptr;

    // kNewSegment.
    REFERENCE_TIME segmentStart = 0;
    REFERENCE_TIME segmentStop = 0;
    double rate = 1.0;
};

// Called on the thread that delivered to the sink (samples, end of stream, usually a
// streaming thread) or that flushed it (an application thread), never for two events at
// once. It must not call back into the sink or its graph.
using SinkCallback = std::function<void(const SinkEvent&)>;
