/*
 * Keeps posted events in two bounded deques and tracks whether playback has ended, all under one
 * mutex. Post records an event, then queues it or, for a completion, counts it per renderer;
 * Finish latches the first ending code until StartPlayback clears it. Get and WaitForCompletion
 * sleep on the same condition variable, so whatever can end a wait is followed by a notify.
 */
#include "platform/graph/graph_event_queue.h"

#include "platform/sdk/graph_interfaces.h"

#include <chrono>

namespace {

template <typename T>
void PushBounded(std::deque<T>& events, const T& event) {
    if (events.size() >= CGraphEventQueue::kMaxEvents) {
        events.pop_front();
    }
    events.push_back(event);
}

// Negative: no limit.
CondVar::Deadline DeadlineAfter(LONG timeoutMs) {
    // An absolute time, taken once per call, so repeated wakeups in a wait loop do not stretch the
    // total timeout.
    return timeoutMs < 0 ? CondVar::kNoDeadline
                         : std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
}

} // namespace

void CGraphEventQueue::Post(LONG code, LONG_PTR param1, LONG_PTR param2) {
    const GraphEvent event{code, param1, param2};
    MutexLock guard(mutex);
    PushBounded(record, event);
    if (code == EC_COMPLETE) {
        // With default handling on, the renderer's own event stays out of the queue; Finish queues
        // a single one for all of them.
        if (!defaultCompleteHandling) {
            Enqueue(event);
        }
        CountCompletion(param2);
        return;
    }
    Enqueue(event);
    if (code == EC_USERABORT || code == EC_ERRORABORT) {
        Finish(code);
    }
}

void CGraphEventQueue::Enqueue(const GraphEvent& event) {
    PushBounded(queue, event);
    changed.NotifyAll();
}

void CGraphEventQueue::CountCompletion(LONG_PTR renderer) {
    if (finishCode != 0) {
        return;
    }
    // A repeated renderer adds nothing: with two renderers, posts from A, A and B finish at the
    // third.
    completedRenderers.insert(renderer);
    if (completedRenderers.size() >= renderers) {
        Finish(EC_COMPLETE);
    }
}

void CGraphEventQueue::Finish(LONG code) {
    // The first ending wins: an abort after completion does not replace the code.
    if (finishCode != 0) {
        return;
    }
    finishCode = code;
    completedRenderers.clear();
    if (code == EC_COMPLETE && defaultCompleteHandling) {
        Enqueue(GraphEvent{EC_COMPLETE, S_OK, 0});
    }
    changed.NotifyAll();
}

void CGraphEventQueue::StartPlayback(std::size_t rendererCount) {
    MutexLock guard(mutex);
    renderers = rendererCount;
    completedRenderers.clear();
    finishCode = 0;
    if (renderers == 0) {
        Finish(EC_COMPLETE);
    }
}

void CGraphEventQueue::SetRunning(bool isRunning) {
    MutexLock guard(mutex);
    running = isRunning;
    changed.NotifyAll();
}

HRESULT CGraphEventQueue::Get(GraphEvent& event, LONG timeoutMs) {
    const CondVar::Deadline deadline = DeadlineAfter(timeoutMs);
    MutexLock guard(mutex);
    // Tests again after each wakeup, because another reader may have taken the event.
    while (queue.empty() && changed.WaitUntil(mutex, deadline)) {
    }
    if (queue.empty()) {
        event = GraphEvent{};
        return E_ABORT;
    }
    event = queue.front();
    queue.pop_front();
    return S_OK;
}

HRESULT CGraphEventQueue::WaitForCompletion(LONG timeoutMs, LONG& code) {
    code = 0;
    const CondVar::Deadline deadline = DeadlineAfter(timeoutMs);
    MutexLock guard(mutex);
    while (finishCode == 0 && running && changed.WaitUntil(mutex, deadline)) {
    }
    if (finishCode == 0 && running) {
        return E_ABORT;
    }
    // A finish code outranks the stopped state, so a graph that completed and then stopped still
    // reports S_OK.
    if (finishCode == 0) {
        return VFW_E_WRONG_STATE;
    }
    code = finishCode;
    return S_OK;
}

HRESULT CGraphEventQueue::SetDefaultHandling(LONG code, bool enabled) {
    if (code != EC_COMPLETE) {
        return E_INVALIDARG;
    }
    MutexLock guard(mutex);
    defaultCompleteHandling = enabled;
    return S_OK;
}

std::vector<GraphEvent> CGraphEventQueue::Recorded() const {
    MutexLock guard(mutex);
    return std::vector<GraphEvent>(record.begin(), record.end());
}
