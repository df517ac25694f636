// The scripted splitter: a base splitter whose file is a list of packets from the test.
#include "scripted_splitter.h"

#include "platform/sdk/media_guids.h"

#include <cstring>
#include <utility>

namespace {

// Turns lists of streams and packets held in memory into a splitter that tests can drive and
// watch. CreateOutputs makes a pin for each stream and sets the times, DemuxSeek picks the packet
// to start from, and DemuxLoop routes packets from there until the script ends, a request arrives
// or routing fails. The index `next` links the last two, so a seek has to finish before the loop
// runs. Observers and counters report progress to the test, and the mutex guards the observers and
// the list of seeks.
constexpr CLSID kScriptedSplitterClsid = {
    0x3C9D0E7A, 0x51B2, 0x4A8F, {0x86, 0x0D, 0x7E, 0x2F, 0x1A, 0x93, 0xC4, 0x5B}};

CMediaType StreamType(const ScriptedStream& stream) {
    CMediaType type(stream.majorType);
    type.SetSubtype(&GUID_NULL);
    type.SetFormatType(&FORMAT_None);
    if (stream.sampleSize > 0) {
        type.SetSampleSize(stream.sampleSize);
    } else {
        type.SetVariableSize();
    }
    return type;
}

} // namespace

// Fills the payload with the low bytes of index + i, then writes the index over the first four
// bytes if they fit. Index 5 in six bytes gives 05 00 00 00 09 0A on a little-endian machine.
void FillPayload(std::vector<BYTE>& payload, std::uint32_t index) {
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<BYTE>(index + i);
    }
    if (payload.size() >= sizeof(index)) {
        std::memcpy(payload.data(), &index, sizeof(index));
    }
}

int IndexOf(const std::vector<BYTE>& payload) {
    std::uint32_t index = 0;
    // FillPayload stores no index in fewer than four bytes, so there is none to read back.
    if (payload.size() < sizeof(index)) {
        return -1;
    }
    std::memcpy(&index, payload.data(), sizeof(index));
    return static_cast<int>(index);
}

ComPtr<CScriptedSplitter> CScriptedSplitter::Create(std::vector<ScriptedStream> streams,
                                                    std::vector<ScriptedPacket> packets,
                                                    REFERENCE_TIME duration) {
    return ComPtr<CScriptedSplitter>(
        new CScriptedSplitter(std::move(streams), std::move(packets), duration));
}

CScriptedSplitter::CScriptedSplitter(std::vector<ScriptedStream> streams,
                                     std::vector<ScriptedPacket> packets, REFERENCE_TIME duration)
    : CBaseSplitter("CScriptedSplitter", nullptr, nullptr, kScriptedSplitterClsid),
      streams(std::move(streams)), packets(std::move(packets)), scriptDuration(duration) {}

void CScriptedSplitter::SetSeekObserver(std::function<void(REFERENCE_TIME)> observer) {
    std::lock_guard<std::mutex> lock(mutex);
    seekObserver = std::move(observer);
}

CBaseSplitterOutputPin* CScriptedSplitter::OutputPin(int n) {
    // One pin in the count is the input, so with three pins the outputs are 0 and 1. The cast
    // holds only for outputs; a larger n gives null.
    return n < GetPinCount() - 1 ? static_cast<CBaseSplitterOutputPin*>(GetPin(n)) : nullptr;
}

void CScriptedSplitter::SetLoopEndObserver(std::function<void()> observer) {
    std::lock_guard<std::mutex> lock(mutex);
    loopEndObserver = std::move(observer);
}

void CScriptedSplitter::MarkCycleState(REFERENCE_TIME thumbnailOffset) {
    resendParameterSets = 0;
    thumbnailKeyframeSeen = true;
    thumbnailTimeOffset = thumbnailOffset;
}

std::vector<REFERENCE_TIME> CScriptedSplitter::Seeks() const {
    std::lock_guard<std::mutex> lock(mutex);
    return seeks;
}

HRESULT CScriptedSplitter::CreateOutputs(IAsyncReader* upstream) {
    // A preset failure returns before the reader is taken or a pin is made.
    if (FAILED(createResult)) {
        return createResult;
    }
    reader = ComPtr<IAsyncReader>(upstream);
    holdsReader = true;
    for (const ScriptedStream& stream : streams) {
        HRESULT hr = S_OK;
        auto pin = std::make_unique<CBaseSplitterOutputPin>(
            std::vector<CMediaType>{StreamType(stream)}, stream.name, this, this, &hr,
            stream.bufferCount);
        // The pin's constructor reports failure through hr, so this check comes before the pin is
        // attached.
        if (FAILED(hr)) {
            return hr;
        }
        hr = AttachOutputPin(stream.track, std::move(pin));
        if (FAILED(hr)) {
            return hr;
        }
    }
    // Reached only when every pin is attached, so a failed call leaves the times as they were.
    duration = scriptDuration;
    newStart = 0;
    newStop = scriptDuration;
    segmentStop = scriptDuration;
    currentPosition = 0;
    return S_OK;
}

// Starts from the last entry in list order that is a timed sync point of keyTrack at or before
// `start`. With such packets at 0, 10'000'000 and 20'000'000, a seek to 15'000'000 starts at the
// second; if none qualifies, the script starts from its beginning.
void CScriptedSplitter::DemuxSeek(REFERENCE_TIME start) {
    next = 0;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        const ScriptedPacket& packet = packets[i];
        if (packet.track == keyTrack && packet.syncPoint && packet.start != kNoTime &&
            packet.start <= start) {
            next = i;
        }
    }
    // The observer is copied under the lock and called after its release, so it can call Seeks or
    // set an observer without deadlock.
    std::function<void(REFERENCE_TIME)> observer;
    {
        std::lock_guard<std::mutex> lock(mutex);
        seeks.push_back(start);
        observer = seekObserver;
    }
    if (observer) {
        observer(start);
    }
}

namespace {

// Shared by all splitters in the process, and atomic because packets may be made on one thread and
// destroyed on another.
std::atomic<long> livePackets{0};

// A packet that counts how many of its kind exist, so that a test can tell that every
// packet was delivered or destroyed.
class CountedPacket final : public Packet {
public:
    CountedPacket() { ++livePackets; }
    ~CountedPacket() override { --livePackets; }
};

} // namespace

long CScriptedSplitter::LivePackets() {
    return livePackets;
}

PacketPtr CScriptedSplitter::MakePacket(std::size_t index) const {
    const ScriptedPacket& script = packets[index];
    auto packet = std::make_unique<CountedPacket>();
    packet->trackNumber = script.track;
    packet->startTime = script.start;
    packet->stopTime = script.stop;
    packet->syncPoint = script.syncPoint ? TRUE : FALSE;
    std::vector<BYTE> payload(script.size);
    // The index is the packet's place in the whole script, not within its track.
    FillPayload(payload, static_cast<std::uint32_t>(index));
    packet->Append(payload.data(), payload.size());
    return packet;
}

bool CScriptedSplitter::DemuxLoop() {
    while (next < packets.size() && !CheckRequest(nullptr)) {
        // `next` moves on before the result is known, so a packet whose routing fails is not
        // routed again if the loop resumes.
        const HRESULT hr = RoutePacket(MakePacket(next++));
        // Counted before the result is checked, so the total includes a packet that failed.
        ++packetsRouted;
        lastRouteResult = hr;
        if (FAILED(hr)) {
            break;
        }
    }
    std::function<void()> observer;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Taking the observer out makes it fire for one loop only; a later loop needs a new one.
        observer = std::exchange(loopEndObserver, nullptr);
    }
    if (observer) {
        observer();
    }
    // Raised after the observer returns, so a test that sees the count rise knows that the
    // observer has finished.
    ++loopsEnded;
    return true;
}

void CScriptedSplitter::ReleaseReader() {
    reader.Reset();
    holdsReader = false;
    // Counts calls, whether or not a reader was held.
    ++readerReleases;
}
