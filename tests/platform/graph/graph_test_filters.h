// Small filters and helpers for the tests of the system filters: a push source whose output
// pin sends samples on demand, a pull filter whose input pin takes IAsyncReader, a filter
// that exposes IMediaSeeking, a recorder of what a sink hands to its callback, temporary
// files, and a fixture that checks that every base class object of a test is gone.
#pragma once

#include "platform/baseclasses/base_filter.h"
#include "platform/baseclasses/base_output_pin.h"
#include "platform/baseclasses/base_pin.h"
#include "platform/baseclasses/crit_sec.h"
#include "platform/com/com_ptr.h"
#include "platform/sink/sink_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace graphtest {

// Generous for a loaded machine; a test only waits this long when it is failing.
inline constexpr std::chrono::milliseconds kPatience{30'000};
inline constexpr LONG kPatienceMs = 30'000;

// Checks in its destructor, after the derived fixture's members are gone, that the test
// left no base class object alive.
class LeakCheckedTest : public ::testing::Test {
protected:
    ~LeakCheckedTest() override { EXPECT_EQ(CBaseObject::ObjectsActive(), objectsBefore); }

private:
    const LONG objectsBefore = CBaseObject::ObjectsActive();
};

// A fresh directory under the system's temporary directory, removed with its files.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Writes `bytes` to a new file of the directory.
    std::filesystem::path Write(const std::string& name, const std::vector<BYTE>& bytes) const;
    const std::filesystem::path& Path() const { return path; }

private:
    std::filesystem::path path;
};

void AppendTo(const std::filesystem::path& file, const std::vector<BYTE>& bytes);
// An ASCII path as the framework's interfaces carry it.
std::basic_string<WCHAR> WideName(const std::filesystem::path& file);

// The type the push source offers.
CMediaType PushType();

struct OutgoingSample {
    std::vector<BYTE> payload;
    std::optional<REFERENCE_TIME> start;
    std::optional<REFERENCE_TIME> stop; // only with a start
    bool syncPoint = false;
    bool discontinuity = false;
    bool preroll = false;
};

// A sample of these bytes with no times and no flags.
inline OutgoingSample Untimed(std::vector<BYTE> payload) {
    OutgoingSample outgoing;
    outgoing.payload = std::move(payload);
    return outgoing;
}

class PushPin final : public CBaseOutputPin {
public:
    PushPin(CBaseFilter* filter, CCritSec* lock);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    // One sample through the allocator and Receive, from any thread: the first failure.
    HRESULT Send(const OutgoingSample& outgoing);
};

// A source with one output pin, "Out". It records the state of the filter downstream at the
// moment it pauses and stops, and its own state when it is told to stop, and can be made to
// fail Pause.
class PushSource final : public CBaseFilter {
public:
    static ComPtr<PushSource> Create();

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &pin : nullptr; }
    STDMETHODIMP Pause() override;
    STDMETHODIMP Stop() override;

    PushPin& Out() { return pin; }
    HRESULT pauseResult = S_OK;
    std::optional<FILTER_STATE> downstreamAtPause;
    std::optional<FILTER_STATE> downstreamAtStop;
    std::optional<FILTER_STATE> ownStateAtStop;

private:
    PushSource();
    ~PushSource() override = default;
    std::optional<FILTER_STATE> DownstreamState();

    CCritSec filterLock;
    PushPin pin;
};

// An input pin that needs only IAsyncReader of its peer, as a parser's does.
class PullPin final : public CBasePin {
public:
    PullPin(CBaseFilter* filter, CCritSec* lock);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }

    // The peer's reader while connected.
    ComPtr<IAsyncReader> reader;
};

// A filter with one pull pin, "In"; with `seeking`, it also exposes IMediaSeeking (see
// SeekingFilter).
class PullFilter : public CBaseFilter {
public:
    static ComPtr<PullFilter> Create();

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &pin : nullptr; }
    PullPin& In() { return pin; }

protected:
    PullFilter();
    ~PullFilter() override = default;

private:
    CCritSec filterLock;
    PullPin pin;
};

// A parser-like filter (an input pin) with IMediaSeeking: GetDuration reports `duration`,
// SetPositions records its arguments; every other method gives E_NOTIMPL.
class SeekingFilter final : public PullFilter, public IMediaSeeking {
public:
    static ComPtr<SeekingFilter> Create(LONGLONG duration);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    STDMETHODIMP GetCapabilities(DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP CheckCapabilities(DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP IsFormatSupported(const GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryPreferredFormat(GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTimeFormat(GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP IsUsingTimeFormat(const GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP SetTimeFormat(const GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetDuration(LONGLONG* out) override;
    STDMETHODIMP GetStopPosition(LONGLONG*) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentPosition(LONGLONG*) override { return E_NOTIMPL; }
    STDMETHODIMP ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                              DWORD stopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    STDMETHODIMP GetAvailable(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    STDMETHODIMP SetRate(double) override { return E_NOTIMPL; }
    STDMETHODIMP GetRate(double*) override { return E_NOTIMPL; }
    STDMETHODIMP GetPreroll(LONGLONG*) override { return E_NOTIMPL; }

    int setPositionsCount = 0;
    LONGLONG lastCurrent = 0;

private:
    explicit SeekingFilter(LONGLONG duration) : duration(duration) {}
    ~SeekingFilter() override = default;
    const LONGLONG duration;
};

// A copy of one SinkEvent, payload included.
struct RecordedEvent {
    SinkEventKind kind = SinkEventKind::kSample;
    std::vector<BYTE> payload;
    LONG actualLength = 0;
    bool hasStart = false;
    bool hasStop = false;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool syncPoint = false;
    bool discontinuity = false;
    bool preroll = false;
    REFERENCE_TIME segmentStart = 0;
    REFERENCE_TIME segmentStop = 0;
    double rate = 0;
};

// Collects a sink's events; it must outlive the sink whose callback it gives.
class SinkRecorder {
public:
    SinkCallback Callback();
    std::vector<RecordedEvent> Events() const;
    std::vector<RecordedEvent> Samples() const;

private:
    mutable std::mutex mutex;
    std::vector<RecordedEvent> events;
};

} // namespace graphtest
