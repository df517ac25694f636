// The small filters built on the base classes for their tests.
#include "base_test_filters.h"

#include "platform/baseclasses/mem_allocator.h"
#include "platform/sdk/media_guids.h"

#include <string>

namespace base_test {

namespace {

// The two blocks differ in length as well as content, so a comparison that looks at the format
// cannot mix up the two types.
const BYTE kFirstFormat[] = {1, 2, 3, 4};
const BYTE kSecondFormat[] = {9, 8};

// Both types get the same subtype, so they differ in major type, format type and format block.
CMediaType MakeType(const GUID& major, const GUID& format, const BYTE* block, ULONG length) {
    CMediaType type(major);
    type.SetSubtype(&MEDIASUBTYPE_PCM);
    type.SetFormatType(&format);
    type.SetFormat(block, length);
    return type;
}

} // namespace

// The source offers this type first and the sink refuses it, so a Connect without a type has to
// get past one refusal.
CMediaType FirstType() {
    return MakeType(MEDIATYPE_Video, FORMAT_VideoInfo, kFirstFormat, sizeof kFirstFormat);
}

// The type the test pins settle on when Connect is given none.
CMediaType SecondType() {
    return MakeType(MEDIATYPE_Audio, FORMAT_WaveFormatEx, kSecondFormat, sizeof kSecondFormat);
}

TestOutputPin::TestOutputPin(CBaseFilter* filter, CCritSec* lock, LPCWSTR name)
    : CBaseOutputPin("TestOutputPin", filter, lock, nullptr, name) {}

// Compares the whole type, format block included, so one changed byte is a refusal. S_FALSE is a
// success code, and the caller must take anything but S_OK as a no.
HRESULT TestOutputPin::CheckMediaType(const CMediaType* type) {
    for (const CMediaType& candidate : offered) {
        if (candidate == *type) {
            return S_OK;
        }
    }
    return S_FALSE;
}

// With two types, positions 0 and 1 give a type and 2 gives VFW_S_NO_MORE_ITEMS, which is a
// success code and marks the end. The negative check has to come before the cast, which would turn
// -1 into a huge position and report the end instead of an error.
HRESULT TestOutputPin::GetMediaType(int position, CMediaType* type) {
    if (position < 0) {
        return E_INVALIDARG;
    }
    if (static_cast<std::size_t>(position) >= offered.size()) {
        return VFW_S_NO_MORE_ITEMS;
    }
    return type->Set(offered[static_cast<std::size_t>(position)]);
}

// The proposal is saved before it is changed. Only count and size are replaced, so a proposed {3,
// 100, 16, 4} keeps its alignment of 16 and prefix of 4. A failure of SetProperties fails the
// connection.
HRESULT TestOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    lastRequest = *request;
    request->cBuffers = bufferCount;
    request->cbBuffer = bufferSize;
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
}

HRESULT TestOutputPin::BreakConnect() {
    ++breakConnectCount;
    return CBaseOutputPin::BreakConnect();
}

// A failing activeResult returns before the base class can commit the allocator, so the pin fails
// without being half active.
HRESULT TestOutputPin::Active() {
    ++activeCount;
    return FAILED(activeResult) ? activeResult : CBaseOutputPin::Active();
}

HRESULT TestOutputPin::Inactive() {
    ++inactiveCount;
    return CBaseOutputPin::Inactive();
}

// Records the start time for the tests and does not call the base class.
HRESULT TestOutputPin::Run(REFERENCE_TIME start) {
    ++runCount;
    runStart = start;
    return S_OK;
}

TestInputPin::TestInputPin(CBaseFilter* filter, CCritSec* lock)
    : CBaseInputPin("TestInputPin", filter, lock, nullptr, WIDE("In")) {}

// Counts each question, QueryAccept included, so tests can tell whether a type got as far as the
// sink.
HRESULT TestInputPin::CheckMediaType(const CMediaType* type) {
    ++checkCount;
    return *type == accepted ? S_OK : S_FALSE;
}

// The outcome is entirely the test's choice; the base class is not asked.
HRESULT TestInputPin::CompleteConnect(IPin*) {
    return completeResult;
}

HRESULT TestInputPin::BreakConnect() {
    ++breakConnectCount;
    return CBaseInputPin::BreakConnect();
}

// Refusing here makes the output pin fall back on an allocator of its own. The result is cleared
// as well, so the caller is left with no stray pointer.
STDMETHODIMP TestInputPin::GetAllocator(IMemAllocator** allocator) {
    if (offerAllocator) {
        return CBaseInputPin::GetAllocator(allocator);
    }
    *allocator = nullptr;
    return VFW_E_NO_ALLOCATOR;
}

STDMETHODIMP TestInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
    if (!hasRequirements) {
        return CBaseInputPin::GetAllocatorRequirements(properties);
    }
    *properties = requirements;
    return S_OK;
}

STDMETHODIMP TestInputPin::Receive(IMediaSample* sample) {
    // The base class checks first and refuses samples while the pin is flushing or stopped. Its
    // refusal while flushing is S_FALSE, so a FAILED test would let such a sample through and
    // record it.
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) {
        return hr;
    }
    ReceivedSample seen;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // The bytes are copied because the buffer returns to the allocator after Receive and is filled
    // again for a later sample.
    seen.data.assign(data, data + sample->GetActualDataLength());
    seen.timeResult = sample->GetTime(&seen.start, &seen.stop);
    seen.syncPoint = sample->IsSyncPoint() == S_OK;
    seen.discontinuity = sample->IsDiscontinuity() == S_OK;
    seen.preroll = sample->IsPreroll() == S_OK;
    // Taken only for the push, once the copy is complete, so a test calling Received from another
    // thread waits briefly and sees whole entries.
    std::lock_guard guard(receivedLock);
    received.push_back(std::move(seen));
    return S_OK;
}

STDMETHODIMP TestInputPin::EndOfStream() {
    ++endOfStreamCount;
    return S_OK;
}

// Returns a copy made under the lock, so the caller can walk it while further samples arrive.
std::vector<ReceivedSample> TestInputPin::Received() const {
    std::lock_guard guard(receivedLock);
    return received;
}

namespace {
const CLSID kSourceClsid = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
const CLSID kSinkClsid = {0x11111111, 0x2222, 0x3333, {8, 7, 6, 5, 4, 3, 2, 1}};
} // namespace

TestSourceFilter::TestSourceFilter(int pinCount)
    : CBaseFilter("TestSourceFilter", nullptr, &filterLock, kSourceClsid) {
    // Names the pins "Out0", "Out1" and so on. The digit is a single character counted up from
    // '0', so the names hold for at most ten pins.
    for (int i = 0; i < pinCount; ++i) {
        const std::basic_string<WCHAR> name =
            WIDE("Out") + std::basic_string<WCHAR>(1, WCHAR('0' + i));
        pins.push_back(std::make_unique<TestOutputPin>(this, &filterLock, name.c_str()));
    }
}

TestSourceFilter::~TestSourceFilter() = default;

// Returns null for an index outside the range. The pin belongs to the filter, and the caller gets
// no reference of its own.
CBasePin* TestSourceFilter::GetPin(int n) {
    return n >= 0 && n < GetPinCount() ? pins[static_cast<std::size_t>(n)].get() : nullptr;
}

// The base filter's Run also comes through here when it starts from stopped, so pauseCount
// includes those pauses.
STDMETHODIMP TestSourceFilter::Pause() {
    ++pauseCount;
    return CBaseFilter::Pause();
}

TestSinkFilter::TestSinkFilter()
    : CBaseFilter("TestSinkFilter", nullptr, &filterLock, kSinkClsid),
      pin(std::make_unique<TestInputPin>(this, &filterLock)) {}

TestSinkFilter::~TestSinkFilter() = default;

CBasePin* TestSinkFilter::GetPin(int n) {
    return n == 0 ? pin.get() : nullptr;
}

// Attach takes over the reference the new object starts with. Adding another would leave the count
// one too high and the graph would not be deleted.
ComPtr<FakeGraph> FakeGraph::Create() {
    return ComPtr<FakeGraph>::Attach(new FakeGraph());
}

// The object has two interface bases at different addresses, so each pointer is cast before it is
// stored as void*. IID_IUnknown is answered through IFilterGraph from either interface, which
// keeps the identity single.
STDMETHODIMP FakeGraph::QueryInterface(REFIID iid, void** object) {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IFilterGraph)) {
        *object = static_cast<IFilterGraph*>(this);
    } else if (IsEqualIID(iid, IID_IMediaEventSink)) {
        *object = static_cast<IMediaEventSink*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) FakeGraph::Release() {
    // The new count is kept in a local because refCount is gone once the object has deleted
    // itself.
    const ULONG count = --refCount;
    if (count == 0) {
        delete this;
    }
    return count;
}

STDMETHODIMP FakeGraph::Notify(LONG code, LONG_PTR param1, LONG_PTR param2) {
    events.push_back({code, param1, param2});
    return S_OK;
}

void ConnectedPair::SetUp() {
    // No type is given, so the pair connects with SecondType after the sink refuses the first.
    ASSERT_EQ(Out().Connect(&In(), nullptr), S_OK);
}

void ConnectedPair::TearDown() {
    // Both filters stop before their pins are disconnected, because an active filter's pins
    // refuse. Each pin drops only its own side of the connection, so both calls are needed.
    source->Stop();
    sink->Stop();
    Out().Disconnect();
    In().Disconnect();
    source.Reset();
    sink.Reset();
    BaseClassesTest::TearDown();
}

} // namespace base_test
