// A scripted splitter with an in-memory source upstream and one test sink per output pin,
// connected pin to pin the way a graph connects them, and driven directly.
#pragma once

#include "fake_source_pin.h"
#include "scripted_splitter.h"
#include "test_sink.h"

#include "platform/com/com_ptr.h"
#include "platform/source/memory_async_reader.h"

#include <gtest/gtest.h>

#include <vector>

inline constexpr REFERENCE_TIME kScriptDuration = 30'000'000;

// Video every 100 ms with a keyframe every 900 ms (0, 0.9 s, 1.8 s, 2.7 s); audio every
// 100 ms, 50 ms after each video packet. 30 of each, interleaved by time.
std::vector<ScriptedPacket> DefaultScript();
// `count` packets of `size` bytes on each stream, far more than the flow control admits.
std::vector<ScriptedPacket> LargeScript(int count, ULONG size);
// "Video" (track 9) then "Audio" (track 8), variable-size samples.
std::vector<ScriptedStream> DefaultStreams();

class SplitterFixture : public ::testing::Test {
protected:
    void TearDown() override;

    // Creates the splitter and connects its input; then one sink per output pin.
    void Build(std::vector<ScriptedPacket> packets,
               std::vector<ScriptedStream> streams = DefaultStreams(),
               REFERENCE_TIME duration = kScriptDuration);
    void BuildUnconnected(std::vector<ScriptedPacket> packets,
                          std::vector<ScriptedStream> streams = DefaultStreams(),
                          REFERENCE_TIME duration = kScriptDuration);
    HRESULT ConnectInput();
    void ConnectOutputs();

    // Downstream first on the way up, the splitter first on the way down, as a graph does.
    HRESULT Pause();
    HRESULT Stop();

    IMediaSeeking* FilterSeeking();
    ComPtr<IMediaSeeking> PinSeeking(int pin);
    HRESULT SeekTo(IMediaSeeking* seeking, REFERENCE_TIME start);
    bool WaitForEndOfStream(int count = 1);
    CTestSink& Sink(int pin) { return *sinks[static_cast<std::size_t>(pin)].Get(); }

    ComPtr<CScriptedSplitter> splitter;
    ComPtr<CMemoryAsyncReader> reader;
    ComPtr<IPin> source;
    std::vector<ComPtr<CTestSink>> sinks;
    std::vector<ScriptedPacket> script;
    // The sinks ConnectOutputs makes insist on their own allocators: the pins copy.
    bool sinksInsistOnOwnAllocator = false;

private:
    ComPtr<IMediaSeeking> filterSeeking;
    LONG objectsBefore = 0;
};
