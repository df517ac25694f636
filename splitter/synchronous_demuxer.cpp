#include "splitter/synchronous_demuxer.h"

#include "splitter/base_splitter.h"

CSynchronousDemuxer::CSynchronousDemuxer(CBaseSplitter& splitter, IPacketSink& sink)
    : splitter(splitter), sink(sink) {
    splitter.packetSink = &sink;
}

CSynchronousDemuxer::~CSynchronousDemuxer() {
    splitter.packetSink = nullptr;
}

HRESULT CSynchronousDemuxer::Connect(IAsyncReader* reader) {
    CAutoLock guard(&splitter);
    // A graph connects only while stopped, and Stop asks for the parameter sets again: the
    // next segment is played like a worker's first cycle.
    started = false;
    splitter.resendParameterSets = 1;
    return splitter.Rediscover(reader);
}

bool CSynchronousDemuxer::PlaySegment(REFERENCE_TIME start, REFERENCE_TIME stop) {
    if (!started) {
        initialised = splitter.DemuxInit();
    }
    if (!initialised) {
        return false;
    }
    const bool serving = started;
    started = true;
    splitter.currentPosition = start;
    splitter.newStart = start;
    splitter.newStop = stop;
    splitter.PositionSegment(serving);
    splitter.DemuxSegment();
    sink.EndOfStream();
    return true;
}
