// CBasePin: IPin and IQualityControl with the framework's connection protocol. A pin is
// owned by its filter and shares its reference count: AddRef and Release on any interface
// of the pin go to the filter's owner, and the filter deletes its pins. The pin also counts
// the references on it, so that a filter that no longer lists a pin deletes it only once no
// one holds it.
#pragma once

#include "platform/baseclasses/base_filter.h"
#include "platform/baseclasses/crit_sec.h"
#include "platform/baseclasses/media_type.h"
#include "platform/com/base_object.h"
#include "platform/sdk/dshow_interfaces.h"

#include <atomic>
#include <string>

class CBasePin : public CUnknown, public IPin, public IQualityControl {
public:
    // `filter` owns the pin and must outlive it; `lock` (normally the filter's lock) guards
    // connection, disconnection and the media type. `phr` is left untouched.
    CBasePin(LPCSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName,
             PIN_DIRECTION direction);
    // Releases a peer still connected (a filter destroyed without being disconnected).
    ~CBasePin() override;

    DECLARE_IUNKNOWN
    // IID_IPin and IID_IQualityControl, the rest to CUnknown.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;
    // The filter's reference count (the pin is never deleted by Release); the pin's own
    // count goes along.
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;
    // Whether anyone holds a reference on the pin (a peer, an enumerator's caller, a host).
    bool IsReferenced() const;

    // IPin. Connect and ReceiveConnection hold the lock throughout; both refuse with
    // VFW_E_ALREADY_CONNECTED and VFW_E_NOT_STOPPED. Connect tries a fully specified type
    // alone; otherwise the receiving pin's proposals, then this pin's GetMediaType list,
    // each filtered by a partial type when one is given. A fully specified type that fails
    // gives its failure. Otherwise the result is the last failure of a type tried that says
    // more than a refusal (E_FAIL, E_INVALIDARG, VFW_E_TYPE_NOT_ACCEPTED), else
    // VFW_E_NO_ACCEPTABLE_TYPES, as the system's pins answer. Every failed attempt calls
    // BreakConnect and leaves the pin unconnected.
    STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    // VFW_E_NOT_STOPPED while the filter is active; S_FALSE when not connected; otherwise
    // BreakConnect (its failure keeps the connection), the peer released, the type cleared.
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pin) override;
    // A copy of the connection type the caller frees (FreeMediaType); VFW_E_NOT_CONNECTED
    // and a zeroed type when not connected.
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override;
    // A task-memory copy of the pin name the caller frees with CoTaskMemFree.
    STDMETHODIMP QueryId(LPWSTR* id) override;
    // S_OK when CheckMediaType gives S_OK, S_FALSE otherwise.
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** enumerator) override;
    STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
    STDMETHODIMP EndOfStream() override;
    // BeginFlush and EndFlush stay for the derived pin to define.
    // Stores the segment (CurrentStartTime, CurrentStopTime, CurrentRate).
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // IQualityControl: quality messages are not handled; the sink is only recorded (not
    // referenced).
    STDMETHODIMP Notify(IBaseFilter* self, Quality q) override;
    STDMETHODIMP SetSink(IQualityControl* sink) override;

    // Hooks of the connection protocol and of the filter's state changes, in the order of
    // the framework's table.
    virtual LONG GetMediaTypeVersion();
    // Called by the filter under its lock: Pause from stopped, Stop, Run.
    virtual HRESULT Active();
    virtual HRESULT Inactive();
    virtual HRESULT Run(REFERENCE_TIME start);
    // Only S_OK accepts a type.
    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    // Stores the connection type (E_OUTOFMEMORY when it cannot be copied).
    virtual HRESULT SetMediaType(const CMediaType* type) REQUIRES(lock);
    // The peer's direction must differ from ours: VFW_E_INVALID_DIRECTION otherwise.
    virtual HRESULT CheckConnect(IPin* pin);
    // Undoes whatever CheckConnect, SetMediaType and CompleteConnect set up; called on
    // every failed attempt and by Disconnect.
    virtual HRESULT BreakConnect();
    // The last step, with the peer and the type recorded.
    virtual HRESULT CompleteConnect(IPin* receivePin);
    // The types the pin proposes, by position from 0: S_OK with a type, VFW_S_NO_MORE_ITEMS
    // past the end. The default proposes none (E_UNEXPECTED).
    virtual HRESULT GetMediaType(int position, CMediaType* type);

    // Helpers. The peer is borrowed, valid while connected; readable from any thread.
    bool IsConnected() const { return GetConnected() != nullptr; }
    IPin* GetConnected() const { return connected.load(); }
    bool IsStopped() const { return filter->IsStopped(); }
    // The connection type; meaningful while connected. Changed only under the lock.
    const CMediaType& CurrentMediaType() const { return mediaType; }
    CMediaType& CurrentMediaType() { return mediaType; }
    LPCWSTR Name() const { return name.c_str(); }
    PIN_DIRECTION Direction() const { return direction; }
    CBaseFilter* Filter() const { return filter; }
    REFERENCE_TIME CurrentStartTime() const;
    REFERENCE_TIME CurrentStopTime() const;
    double CurrentRate() const;
    // For pins whose type list changes: makes open media type enumerators out of sync.
    void IncrementTypeVersion();

protected:
    CCritSec* PinLock() const RETURN_CAPABILITY(lock) { return lock; }
    IQualityControl* QualitySink() const { return qualitySink.load(); }

private:
    // The connection steps, all with the pin lock held.
    [[nodiscard]] HRESULT AgreeMediaType(IPin* receivePin, const CMediaType* partial)
        REQUIRES(lock);
    [[nodiscard]] HRESULT TryMediaTypes(IPin* receivePin, const CMediaType* partial,
                                        IEnumMediaTypes* enumerator, HRESULT* lastFailure)
        REQUIRES(lock);
    [[nodiscard]] HRESULT AttemptConnection(IPin* receivePin, const CMediaType& type)
        REQUIRES(lock);
    // CheckMediaType with every answer but S_OK turned into a refusal code.
    [[nodiscard]] HRESULT CheckType(const CMediaType& type);
    // Records the peer (referenced) or forgets it (released).
    void SetConnected(IPin* pin);
    void ClearConnection() REQUIRES(lock);

    CBaseFilter* const filter;
    CCritSec* const lock;
    const std::basic_string<WCHAR> name;
    const PIN_DIRECTION direction;
    std::atomic<IPin*> connected{nullptr}; // referenced; written under lock
    CMediaType mediaType GUARDED_BY(lock);
    std::atomic<IQualityControl*> qualitySink{nullptr};
    std::atomic<LONG> typeVersion{1};
    std::atomic<LONG> references{0}; // on this pin; the filter's count includes them

    mutable CCritSec segmentLock; // NewSegment may come from a streaming thread
    REFERENCE_TIME segmentStart GUARDED_BY(segmentLock) = 0;
    REFERENCE_TIME segmentStop GUARDED_BY(segmentLock) = 0;
    double segmentRate GUARDED_BY(segmentLock) = 1.0;
};
