// CGraphEventQueue: the event side of the filter graph. Filters post events from any thread
// (IMediaEventSink::Notify); the application takes them from the queue (GetEvent) or waits
// for the end of playback (WaitForCompletion). Every posted event is also recorded.
//
// EC_COMPLETE has the framework's default handling: the renderers' own EC_COMPLETE events
// are counted (one per distinct filter, the second parameter) and one EC_COMPLETE is queued
// for the application when every renderer counted at the start of playback has reported.
// With the default handling cancelled they are queued as they come. Either way completion
// is tracked for WaitForCompletion, which also ends on EC_USERABORT and EC_ERRORABORT.
//
// The queue and the record each keep the latest kMaxEvents events, so a filter posting
// events nobody takes cannot use memory without bound.
//
// One mutex guards everything; nothing is called out of the queue while it is held, so
// posting never waits for more than the other posters and readers.
#pragma once

#include "platform/sdk/hresult.h"
#include "platform/sdk/wintypes.h"
#include "platform/win32/cond_var.h"
#include "platform/win32/mutex.h"

#include <cstddef>
#include <deque>
#include <set>
#include <vector>

struct GraphEvent {
    LONG code = 0;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
};

class CGraphEventQueue {
public:
    static constexpr std::size_t kMaxEvents = 10'000;

    CGraphEventQueue() = default;
    CGraphEventQueue(const CGraphEventQueue&) = delete;
    CGraphEventQueue& operator=(const CGraphEventQueue&) = delete;

    // From any filter's thread.
    void Post(LONG code, LONG_PTR param1, LONG_PTR param2);

    // The oldest queued event, waiting up to `timeoutMs` (negative: no limit); E_ABORT (and a
    // zeroed event) when none came in time.
    [[nodiscard]] HRESULT Get(GraphEvent& event, LONG timeoutMs);

    // Playback starts (the graph leaves the stopped state) or restarts (a seek) with
    // `renderers` renderers; completion is reported again. No renderers completes at once.
    void StartPlayback(std::size_t renderers);
    // Whether the graph runs; waiting for completion is only possible while it does.
    void SetRunning(bool running);
    // S_OK with EC_COMPLETE, EC_USERABORT or EC_ERRORABORT in `code` once that happened;
    // VFW_E_WRONG_STATE when the graph is not running (or stops while waiting); E_ABORT (code
    // 0) when `timeoutMs` (negative: no limit) passes first.
    [[nodiscard]] HRESULT WaitForCompletion(LONG timeoutMs, LONG& code);

    // Only EC_COMPLETE has default handling: E_INVALIDARG for any other code.
    HRESULT SetDefaultHandling(LONG code, bool enabled);

    std::vector<GraphEvent> Recorded() const;

private:
    void Enqueue(const GraphEvent& event) REQUIRES(mutex);
    void CountCompletion(LONG_PTR renderer) REQUIRES(mutex);
    void Finish(LONG code) REQUIRES(mutex);

    mutable Mutex mutex;
    CondVar changed; // an event was queued, playback finished or stopped
    std::deque<GraphEvent> queue GUARDED_BY(mutex);
    std::deque<GraphEvent> record GUARDED_BY(mutex);
    bool defaultCompleteHandling GUARDED_BY(mutex) = true;
    bool running GUARDED_BY(mutex) = false;
    std::size_t renderers GUARDED_BY(mutex) = 0;
    std::set<LONG_PTR> completedRenderers GUARDED_BY(mutex);
    LONG finishCode GUARDED_BY(mutex) = 0; // 0 while playback has not finished
};
