// A scripted splitter with an in-memory source upstream and one test sink per output pin.
#include "splitter_fixture.h"

#include "platform/sdk/media_guids.h"

// Makes the packet scripts and the small graph that the splitter tests run on. Build creates the
// splitter and its source, connects the input, then gives each output pin a sink of the same
// index. Pause, Stop and the seek helpers then drive that graph directly, with no graph manager.
// TearDown takes it apart and expects the count of live objects to be back at the value
// BuildUnconnected noted.
std::vector<ScriptedPacket> DefaultScript() {
    std::vector<ScriptedPacket> packets;
    for (int k = 0; k < 30; ++k) {
        // The last pair, k = 29, starts at 29'000'000 and 29'500'000, just inside the 30'000'000
        // duration. Video sizes run from 1000 to 1029, so a size identifies its packet.
        const REFERENCE_TIME video = k * 1'000'000LL;
        const REFERENCE_TIME audio = video + 500'000;
        packets.push_back({CScriptedSplitter::kVideoTrack, video, video + 1,
                           static_cast<ULONG>(1000 + k), k % 9 == 0});
        packets.push_back({CScriptedSplitter::kAudioTrack, audio, audio + 1, 200, true});
    }
    return packets;
}

std::vector<ScriptedPacket> LargeScript(int count, ULONG size) {
    std::vector<ScriptedPacket> packets;
    for (int k = 0; k < count; ++k) {
        // Both tracks share each time, 40 ms apart. The script's length is independent of the
        // duration given to Build: with the default one, packets from k = 75 on start at or after
        // 30'000'000.
        const REFERENCE_TIME time = k * 400'000LL;
        packets.push_back({CScriptedSplitter::kVideoTrack, time, time + 1, size, k % 25 == 0});
        packets.push_back({CScriptedSplitter::kAudioTrack, time, time + 1, size, true});
    }
    return packets;
}

// The order matters, as tests address pins by index: video first, then audio.
std::vector<ScriptedStream> DefaultStreams() {
    return {{CScriptedSplitter::kVideoTrack, MEDIATYPE_Video, WIDE("Video"), 0},
            {CScriptedSplitter::kAudioTrack, MEDIATYPE_Audio, WIDE("Audio"), 0}};
}

void SplitterFixture::BuildUnconnected(std::vector<ScriptedPacket> packets,
                                       std::vector<ScriptedStream> streams,
                                       REFERENCE_TIME duration) {
    // Read before the first object is created, or TearDown would take the fixture's own objects
    // for earlier ones.
    objectsBefore = CBaseObject::ObjectsActive();
    // Copied before `packets` is moved into the splitter, so tests can compare deliveries with it.
    script = packets;
    splitter = CScriptedSplitter::Create(std::move(streams), std::move(packets), duration);
    reader = CMemoryAsyncReader::Create(std::vector<BYTE>(64, 0));
    source = CFakeSourcePin::Create(reader.Get());
}

void SplitterFixture::Build(std::vector<ScriptedPacket> packets,
                            std::vector<ScriptedStream> streams, REFERENCE_TIME duration) {
    BuildUnconnected(std::move(packets), std::move(streams), duration);
    ASSERT_EQ(ConnectInput(), S_OK);
    ConnectOutputs();
}

HRESULT SplitterFixture::ConnectInput() {
    const CMediaType stream(MEDIATYPE_Stream);
    return splitter->Input()->ReceiveConnection(source.Get(), &stream);
}

void SplitterFixture::ConnectOutputs() {
    sinks.clear();
    for (int n = 0; splitter->OutputPin(n); ++n) {
        sinks.push_back(CTestSink::Create());
        // Set before Connect, because the allocator is negotiated during the connection.
        sinks.back()->InsistOnOwnAllocator(sinksInsistOnOwnAllocator);
        ASSERT_EQ(splitter->OutputPin(n)->Connect(sinks.back()->InputPin(), nullptr), S_OK);
    }
}

HRESULT SplitterFixture::Pause() {
    // An input pin refuses samples while its filter is stopped, so the sinks must be ready before
    // the splitter starts to deliver.
    for (auto& sink : sinks) {
        EXPECT_EQ(sink->Pause(), S_OK);
    }
    return splitter->Pause();
}

HRESULT SplitterFixture::Stop() {
    const HRESULT hr = splitter->Stop();
    for (auto& sink : sinks) {
        sink->Stop();
    }
    return hr;
}

// The pointer is borrowed: the fixture keeps the reference until TearDown. PinSeeking instead
// returns a new reference, which the caller must drop before TearDown counts objects.
IMediaSeeking* SplitterFixture::FilterSeeking() {
    if (!filterSeeking) {
        EXPECT_EQ(splitter->QueryInterface(IID_IMediaSeeking,
                                           reinterpret_cast<void**>(filterSeeking.Receive())),
                  S_OK);
    }
    return filterSeeking.Get();
}

ComPtr<IMediaSeeking> SplitterFixture::PinSeeking(int pin) {
    ComPtr<IMediaSeeking> seeking;
    EXPECT_EQ(splitter->OutputPin(pin)->QueryInterface(IID_IMediaSeeking,
                                                       reinterpret_cast<void**>(seeking.Receive())),
              S_OK);
    return seeking;
}

HRESULT SplitterFixture::SeekTo(IMediaSeeking* seeking, REFERENCE_TIME start) {
    return seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr,
                                 AM_SEEKING_NoPositioning);
}

// Sinks are waited for in turn, each with its own timeout. The count includes ends of stream
// recorded since the last ClearEvents, not just new ones.
bool SplitterFixture::WaitForEndOfStream(int count) {
    for (auto& sink : sinks) {
        if (!sink->WaitForCount(TestSinkEvent::kEndOfStream, count)) {
            return false;
        }
    }
    return true;
}

void SplitterFixture::TearDown() {
    for (auto& sink : sinks) {
        sink->SetBlocking(false);
    }
    // A test may call TearDown itself; the second call then finds no splitter and skips this part.
    if (splitter) {
        Stop();
        for (auto& sink : sinks) {
            // Disconnecting one pin does not disconnect its peer, so both ends are done.
            sink->InputPin()->Disconnect();
        }
        for (int n = 0; splitter->OutputPin(n); ++n) {
            splitter->OutputPin(n)->Disconnect();
        }
        splitter->Input()->Disconnect();
    }
    filterSeeking.Reset();
    splitter.Reset();
    sinks.clear();
    source.Reset();
    reader.Reset();
    EXPECT_EQ(CBaseObject::ObjectsActive(), objectsBefore) << "every object was released";
}
