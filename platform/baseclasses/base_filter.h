// CBaseFilter: the IBaseFilter / IMediaFilter / IPersist / IAMovieSetup half of a filter.
// A derived filter supplies its pins (GetPinCount, GetPin) and may override the state
// changes, calling these for the pin activation they perform.
#pragma once

#include "platform/baseclasses/crit_sec.h"
#include "platform/com/base_object.h"
#include "platform/sdk/dshow_interfaces.h"

#include <atomic>
#include <string>

class CBasePin;
// The registration record of a filter; defined by the registration helper.
struct AMOVIESETUP_FILTER;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
public:
    // `lock` guards the filter's state and is normally also the lock of every pin; it must
    // outlive the filter (it may be a later base of the derived class: it is only stored
    // here). `phr` is left untouched.
    CBaseFilter(LPCSTR objectName, LPUNKNOWN outer, CCritSec* lock, REFCLSID clsid,
                HRESULT* phr = nullptr);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN
    // IID_IBaseFilter, IID_IMediaFilter and IID_IPersist give IBaseFilter, IID_IAMovieSetup
    // gives IAMovieSetup, the rest goes to CUnknown.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IPersist
    STDMETHODIMP GetClassID(CLSID* clsid) override;

    // IMediaFilter. All three take the filter lock. Stop calls Inactive on every connected
    // pin (keeping the first failure) and always ends stopped. Pause from stopped calls
    // Active on every connected pin; if one fails, the pins activated so far are made
    // inactive again, the filter stays stopped and the failure is returned. Run pauses a
    // stopped filter first through the virtual Pause, records the start time and calls Run
    // on every connected pin.
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;
    // Reports the state with S_OK; never an intermediate code.
    STDMETHODIMP GetState(DWORD timeoutMs, FILTER_STATE* state) override;
    // The clock is referenced while set.
    STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;

    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** enumerator) override;
    // Case-sensitive comparison of pin names; VFW_E_NOT_FOUND when none matches.
    STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
    // Name and a referenced graph (null outside a graph).
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
    // The graph owns the filter, so neither the graph nor its IMediaEventSink is referenced
    // here: both are borrowed until JoinFilterGraph(null, ...). The graph must keep its
    // event sink alive as long as it holds the filter.
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* vendorInfo) override;

    // IAMovieSetup: S_FALSE (nothing done) when GetSetupData returns null. Registration
    // from setup data is the module's registration helper's job; here it gives E_NOTIMPL.
    STDMETHODIMP Register() override;
    STDMETHODIMP Unregister() override;

    // Pins: GetPin returns no reference and null outside 0 .. GetPinCount() - 1.
    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;
    // Changes whenever the set of pins changes; enumerators compare it (out of sync).
    virtual LONG GetPinVersion();
    void IncrementPinVersion();
    // Registration data; null by default (Register and Unregister then give S_FALSE).
    virtual const AMOVIESETUP_FILTER* GetSetupData();
    // Clock time minus the run start time; VFW_E_NO_CLOCK without a clock.
    virtual HRESULT StreamTime(REFERENCE_TIME& time);

    // Posts to the graph's IMediaEventSink; E_NOTIMPL when not in a graph. Any thread.
    HRESULT NotifyEvent(LONG eventCode, LONG_PTR param1, LONG_PTR param2);

    // Readable from any thread without the lock.
    FILTER_STATE CurrentState() const { return state.load(); }
    bool IsStopped() const { return CurrentState() == State_Stopped; }
    bool IsActive() const { return CurrentState() != State_Stopped; }

protected:
    CCritSec* FilterLock() const { return lock; }
    // The graph joined (not referenced), or null.
    IFilterGraph* Graph() const { return graph.load(); }
    // The start time given to the last Run.
    REFERENCE_TIME StartTime() const { return startTime.load(); }
    void SetState(FILTER_STATE newState) { state.store(newState); }

private:
    // Calls `step` on every connected pin in order; stops at and returns the first failure
    // when `stopAtFailure`, else returns the first failure after visiting all.
    template <typename Step>
    [[nodiscard]] HRESULT ForEachConnectedPin(Step step, bool stopAtFailure);
    // Undoes Active on the first `count` connected pins (a Pause that failed part way).
    void DeactivateFirstPins(int count);

    CCritSec* const lock;
    const CLSID clsid;
    std::atomic<FILTER_STATE> state{State_Stopped};
    std::atomic<REFERENCE_TIME> startTime{0};
    IReferenceClock* clock GUARDED_BY(lock) = nullptr; // referenced
    std::atomic<IFilterGraph*> graph{nullptr};
    std::atomic<IMediaEventSink*> eventSink{nullptr};
    std::basic_string<WCHAR> name GUARDED_BY(lock);
    std::atomic<LONG> pinVersion{1};
};
