// CScriptedSplitter: a CBaseSplitter whose "file" is a list of packets given by the test, so
// that the framework is exercised on its own.
//
// Discovery creates one output pin per scripted stream. DemuxSeek positions at the last
// keyframe of the key track at or before the target, the way a demuxer positions before
// the preroll. DemuxLoop routes the packets from there, with each packet's script index in
// its first bytes, until the script ends, routing fails or a command is pending.
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/sdk/async_reader.h"
#include "splitter/base_splitter.h"
#include "splitter/base_splitter_output_pin.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

struct ScriptedStream {
    DWORD track = 0;
    GUID majorType{};
    const WCHAR* name = nullptr;
    ULONG sampleSize = 0; // of the offered media type; 0 for variable-size samples
    int bufferCount = 0;  // asked of the allocator; below 2 asks for one
};

struct ScriptedPacket {
    DWORD track = 0;
    REFERENCE_TIME start = kNoTime;
    REFERENCE_TIME stop = kNoTime;
    ULONG size = 0;
    bool syncPoint = false;
};

// Writes the index into the first bytes of a payload (as far as it is long) and a pattern
// after it; IndexOf reads it back (or -1 for payloads under 4 bytes).
void FillPayload(std::vector<BYTE>& payload, std::uint32_t index);
int IndexOf(const std::vector<BYTE>& payload);

class CScriptedSplitter final : public CBaseSplitter {
public:
    static constexpr DWORD kVideoTrack = 9;
    static constexpr DWORD kAudioTrack = 8;

    // Referenced once by the result.
    static ComPtr<CScriptedSplitter> Create(std::vector<ScriptedStream> streams,
                                            std::vector<ScriptedPacket> packets,
                                            REFERENCE_TIME duration);

    // Settings, before the connection or the Pause that they affect.
    void FailCreateOutputs(HRESULT hr) { createResult = hr; }
    void FailDemuxInit() { demuxInitResult = false; }
    void SetKeyTrack(DWORD track) { keyTrack = track; }
    // Called on the worker thread inside DemuxSeek, with the target.
    void SetSeekObserver(std::function<void(REFERENCE_TIME)> observer);
    // Called on the worker thread once, when the next DemuxLoop ends.
    void SetLoopEndObserver(std::function<void()> observer);
    // Worker thread: what the last packet of a cycle writes into the filter's per-segment
    // state: it takes the parameter-set request and marks the thumbnail keyframe.
    void MarkCycleState(REFERENCE_TIME thumbnailOffset);

    CBaseSplitterOutputPin* OutputPin(int n);
    CBasePin* Input() { return GetPin(GetPinCount() - 1); }
    // Packets made by any scripted splitter that are still alive, anywhere.
    static long LivePackets();

    // Observations, from any thread.
    std::vector<REFERENCE_TIME> Seeks() const;
    int LoopsEnded() const { return loopsEnded; }
    int PacketsRouted() const { return packetsRouted; }
    HRESULT LastRouteResult() const { return lastRouteResult; }
    bool HoldsReader() const { return holdsReader; }
    int ReaderReleases() const { return readerReleases; }

    // The framework's state, read as the tests need it.
    REFERENCE_TIME SegmentStart() const { return segmentStart; }
    REFERENCE_TIME CurrentPosition() const { return currentPosition; }
    LONG KeyframeSeek() const { return keyframeSeek; }
    LONG AvcAnnexB() const { return avcAnnexB; }
    REFERENCE_TIME QueueTimeBound() const { return queueTimeBound; }
    LONG HevcAnnexB() const { return hevcAnnexB; }
    bool ThumbnailMode() const { return thumbnailMode; }
    bool ThumbnailOption() const { return thumbnailOption; }
    LONG ResendParameterSets() const { return resendParameterSets; }
    bool ThumbnailKeyframeSeen() const { return thumbnailKeyframeSeen; }
    REFERENCE_TIME ThumbnailTimeOffset() const { return thumbnailTimeOffset; }
    void ClearResendParameterSets() { resendParameterSets = 0; }
    HRESULT CallDeleteOutputs() { return DeleteOutputs(); }

protected:
    HRESULT CreateOutputs(IAsyncReader* reader) override;
    bool DemuxInit() override { return demuxInitResult; }
    void DemuxSeek(REFERENCE_TIME start) override;
    bool DemuxLoop() override;
    void ReleaseReader() override;

private:
    CScriptedSplitter(std::vector<ScriptedStream> streams, std::vector<ScriptedPacket> packets,
                      REFERENCE_TIME duration);
    ~CScriptedSplitter() override = default;

    PacketPtr MakePacket(std::size_t index) const;

    const std::vector<ScriptedStream> streams;
    const std::vector<ScriptedPacket> packets;
    const REFERENCE_TIME scriptDuration;
    HRESULT createResult = S_OK;
    bool demuxInitResult = true;
    DWORD keyTrack = kVideoTrack;

    ComPtr<IAsyncReader> reader; // under the filter lock
    std::size_t next = 0;        // worker thread

    mutable std::mutex mutex;
    std::vector<REFERENCE_TIME> seeks; // guarded by mutex, as is the observer
    std::function<void(REFERENCE_TIME)> seekObserver;
    std::function<void()> loopEndObserver;
    std::atomic<int> loopsEnded{0};
    std::atomic<int> packetsRouted{0};
    std::atomic<HRESULT> lastRouteResult{S_OK};
    std::atomic<bool> holdsReader{false};
    std::atomic<int> readerReleases{0};
};
