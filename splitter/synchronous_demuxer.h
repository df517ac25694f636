// CSynchronousDemuxer: runs a splitter's discovery, positioning and demux loop on the calling
// thread, without a graph, a worker or delivery threads; every routed packet goes to a sink.
// For fuzzing and tests, which then see exactly what the routing would queue in the pins.
//
// The splitter must be stopped and stay so while the driver exists (no worker may run), and
// both it and the sink must outlive the driver. One driver per splitter at a time.
#pragma once

#include "platform/sdk/async_reader.h"
#include "splitter/packet_sink.h"

class CBaseSplitter;

class CSynchronousDemuxer {
public:
    CSynchronousDemuxer(CBaseSplitter& splitter, IPacketSink& sink);
    ~CSynchronousDemuxer();
    CSynchronousDemuxer(const CSynchronousDemuxer&) = delete;
    CSynchronousDemuxer& operator=(const CSynchronousDemuxer&) = delete;

    // Retires the old outputs and discovers the streams of `reader`, as the input pin's
    // connection does; the discovery's failure, or S_OK.
    [[nodiscard]] HRESULT Connect(IAsyncReader* reader);
    // One segment from `start` to `stop`: positions the reader, then demultiplexes into the
    // sink between its NewSegment and EndOfStream. The first segment is played like the
    // worker's first cycle, every later one like a seek the worker serves. False when the
    // splitter's DemuxInit refused (nothing is played then or later).
    bool PlaySegment(REFERENCE_TIME start, REFERENCE_TIME stop);

private:
    CBaseSplitter& splitter;
    IPacketSink& sink;
    bool started = false;
    bool initialised = false;
};
