// The small filters and helpers for the tests of the system filters.
#include "tests/platform/graph/graph_test_filters.h"

#include "platform/graph/filter_topology.h"
#include "platform/sdk/media_guids.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace graphtest {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp replaces the six X in place, so it needs a writable string and not a literal. If it
    // fails, path stays empty.
    std::string name = (fs::temp_directory_path() / "vt_graph_XXXXXX").string();
    if (mkdtemp(name.data())) {
        path = name;
    }
}

// The overload with an error code reports failure without throwing, which suits a destructor. An
// empty path means no directory was made, so there is nothing to delete.
TempDir::~TempDir() {
    std::error_code ignored;
    if (!path.empty()) {
        fs::remove_all(path, ignored);
    }
}

// The name is taken as UTF-8: going through char8_t makes the path conversion independent of the
// locale's narrow encoding.
fs::path TempDir::Write(const std::string& name, const std::vector<BYTE>& bytes) const {
    const fs::path file =
        path / std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << file;
    return file;
}

// Append mode keeps the existing content and writes behind it, so a test can let a file grow.
void AppendTo(const fs::path& file, const std::vector<BYTE>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << file;
}

// Characters are widened one by one without decoding, which is right for ASCII paths only.
std::basic_string<WCHAR> WideName(const fs::path& file) {
    const std::string text = file.string();
    return std::basic_string<WCHAR>(text.begin(), text.end());
}

CMediaType PushType() {
    CMediaType type(MEDIATYPE_Video);
    type.SetSubtype(&kSubtypeAvc1);
    type.SetFormatType(&FORMAT_None);
    return type;
}

PushPin::PushPin(CBaseFilter* filter, CCritSec* lock)
    : CBaseOutputPin("PushPin", filter, lock, nullptr, WIDE("Out")) {}

// Only a type equal to PushType in every compared part is accepted, and null is refused before it
// is dereferenced.
HRESULT PushPin::CheckMediaType(const CMediaType* type) {
    return type && *type == PushType() ? S_OK : E_INVALIDARG;
}

// The list has one entry: position 0 gives the type, 1 and above end the enumeration, and a
// negative position is an error.
HRESULT PushPin::GetMediaType(int position, CMediaType* type) {
    if (position < 0) {
        return E_INVALIDARG;
    }
    if (position > 0) {
        return VFW_S_NO_MORE_ITEMS;
    }
    return type->Set(PushType());
}

// Asks for 2 buffers of 4096 bytes. The actual properties are required by the call but not
// examined here; Send checks the real size of each sample instead.
HRESULT PushPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    request->cBuffers = 2;
    request->cbBuffer = 4096;
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
}

// Takes an empty sample from the connection's allocator, fills in the payload and its marks, and
// delivers it to the connected input pin. It needs a connection with a committed allocator, so the
// filter must be paused or running.
HRESULT PushPin::Send(const OutgoingSample& outgoing) {
    IMediaSample* raw = nullptr;
    HRESULT hr = GetDeliveryBuffer(&raw, nullptr, nullptr, 0);
    if (FAILED(hr)) {
        return hr;
    }
    // Attach takes over the reference that came with the buffer, so each return below gives the
    // sample back to the allocator.
    const auto sample = ComPtr<IMediaSample>::Attach(raw);
    BYTE* buffer = nullptr;
    hr = sample->GetPointer(&buffer);
    if (FAILED(hr)) {
        return hr;
    }
    if (outgoing.payload.size() > static_cast<std::size_t>(sample->GetSize())) {
        return E_INVALIDARG;
    }
    // The data pointer of an empty vector may be null, which memcpy does not allow even for 0
    // bytes.
    if (!outgoing.payload.empty()) {
        std::memcpy(buffer, outgoing.payload.data(), outgoing.payload.size());
    }
    // Samples are reused, so the length is set each time, also for an empty payload; otherwise one
    // from an earlier use could remain.
    sample->SetActualDataLength(static_cast<LONG>(outgoing.payload.size()));
    REFERENCE_TIME start = outgoing.start.value_or(0);
    REFERENCE_TIME stop = outgoing.stop.value_or(0);
    // The two locals only provide addresses. An absent time is passed as null and not as 0, which
    // would be a real time stamp.
    sample->SetTime(outgoing.start ? &start : nullptr, outgoing.stop ? &stop : nullptr);
    sample->SetSyncPoint(outgoing.syncPoint);
    sample->SetDiscontinuity(outgoing.discontinuity);
    sample->SetPreroll(outgoing.preroll);
    return Deliver(sample.Get());
}

ComPtr<PushSource> PushSource::Create() {
    return ComPtr<PushSource>(new PushSource());
}

PushSource::PushSource()
    : CBaseFilter("PushSource", nullptr, &filterLock, GUID_NULL), pin(this, &filterLock) {}

// Returns no value when the pin is unconnected, its peer has no filter or the state cannot be
// read. A test can thus tell "unknown" from "stopped".
std::optional<FILTER_STATE> PushSource::DownstreamState() {
    IPin* peer = pin.GetConnected();
    const ComPtr<IBaseFilter> downstream = peer ? PinFilter(*peer) : ComPtr<IBaseFilter>();
    FILTER_STATE state = State_Stopped;
    if (!downstream || FAILED(downstream->GetState(0, &state))) {
        return std::nullopt;
    }
    return state;
}

// The observation comes before the failure a test may have ordered, so it is recorded in both
// cases. On failure the base class is not called and the source keeps its state.
STDMETHODIMP PushSource::Pause() {
    downstreamAtPause = DownstreamState();
    if (FAILED(pauseResult)) {
        return pauseResult;
    }
    return CBaseFilter::Pause();
}

STDMETHODIMP PushSource::Stop() {
    downstreamAtStop = DownstreamState();
    // Has to be read before the base class call, which changes the state to stopped.
    ownStateAtStop = CurrentState();
    return CBaseFilter::Stop();
}

PullPin::PullPin(CBaseFilter* filter, CCritSec* lock)
    : CBasePin("PullPin", filter, lock, nullptr, WIDE("In"), PINDIR_INPUT) {}

// Accepts whatever the source offers, so the choice of type is left to the other side.
HRESULT PullPin::CheckMediaType(const CMediaType* type) {
    return type ? S_OK : E_POINTER;
}

// The general checks of the base class come first. The probe then only asks whether the peer can
// be read from; its reference goes when the function returns.
HRESULT PullPin::CheckConnect(IPin* peer) {
    const HRESULT hr = CBasePin::CheckConnect(peer);
    if (FAILED(hr)) {
        return hr;
    }
    ComPtr<IAsyncReader> probe;
    return peer->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(probe.Receive()));
}

// This time the interface is kept, for as long as the connection lasts. An error here makes the
// connection fail.
HRESULT PullPin::CompleteConnect(IPin* receivePin) {
    return receivePin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(reader.Receive()));
}

// Without this the filter would hold on to its former peer after disconnecting.
HRESULT PullPin::BreakConnect() {
    reader.Reset();
    return S_OK;
}

ComPtr<PullFilter> PullFilter::Create() {
    return ComPtr<PullFilter>(new PullFilter());
}

PullFilter::PullFilter()
    : CBaseFilter("PullFilter", nullptr, &filterLock, GUID_NULL), pin(this, &filterLock) {}

ComPtr<SeekingFilter> SeekingFilter::Create(LONGLONG duration) {
    return ComPtr<SeekingFilter>(new SeekingFilter(duration));
}

// Adds IMediaSeeking to what PullFilter offers. A null output goes on to the base class, which
// handles that case together with all other interfaces.
STDMETHODIMP SeekingFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (object && IsEqualIID(iid, IID_IMediaSeeking)) {
        return GetInterface(static_cast<IMediaSeeking*>(this), object);
    }
    return PullFilter::NonDelegatingQueryInterface(iid, object);
}

STDMETHODIMP SeekingFilter::GetDuration(LONGLONG* out) {
    if (!out) {
        return E_POINTER;
    }
    *out = duration;
    return S_OK;
}

// Nothing is moved: the call is counted and its target noted, so a test can see what the graph
// passed on. A null target is noted as 0.
STDMETHODIMP SeekingFilter::SetPositions(LONGLONG* current, DWORD, LONGLONG*, DWORD) {
    ++setPositionsCount;
    lastCurrent = current ? *current : 0;
    return S_OK;
}

// The callback holds a plain pointer to this recorder, so the recorder must outlive every sink
// that may still call it. The payload is copied byte for byte, which makes the record independent
// of the event's buffer.
SinkCallback SinkRecorder::Callback() {
    return [this](const SinkEvent& event) {
        RecordedEvent copy;
        copy.kind = event.kind;
        copy.payload.assign(event.payload.begin(), event.payload.end());
        copy.actualLength = event.actualLength;
        copy.hasStart = event.hasStart;
        copy.hasStop = event.hasStop;
        copy.start = event.start;
        copy.stop = event.stop;
        copy.syncPoint = event.syncPoint;
        copy.discontinuity = event.discontinuity;
        copy.preroll = event.preroll;
        copy.segmentStart = event.segmentStart;
        copy.segmentStop = event.segmentStop;
        copy.rate = event.rate;
        // The lock is taken once the copying is done, so a delivering thread holds it just for the
        // append.
        std::lock_guard<std::mutex> guard(mutex);
        events.push_back(std::move(copy));
    };
}

// Returns a copy made under the lock, so the caller can go through it while more events arrive.
std::vector<RecordedEvent> SinkRecorder::Events() const {
    std::lock_guard<std::mutex> guard(mutex);
    return events;
}

std::vector<RecordedEvent> SinkRecorder::Samples() const {
    std::vector<RecordedEvent> samples;
    // Events() takes the lock itself, so it must not be held here: the mutex is not recursive. The
    // loop works on the returned copy, so moving elements out of it leaves the recorder's own list
    // intact.
    for (RecordedEvent& event : Events()) {
        if (event.kind == SinkEventKind::kSample) {
            samples.push_back(std::move(event));
        }
    }
    return samples;
}

} // namespace graphtest
