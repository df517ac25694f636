#include "platform/source/view_prefetcher.h"

#include <system_error>
#include <utility>

CViewPrefetcher::~CViewPrefetcher() {
    {
        MutexLock hold(mutex);
        stopping = true;
    }
    changed.NotifyAll();
    if (thread.joinable()) {
        thread.join();
    }
}

bool CViewPrefetcher::StartLocked() {
    if (thread.joinable()) {
        return true;
    }
    if (unavailable || stopping) {
        return false;
    }
    try {
        thread = std::thread(&CViewPrefetcher::Run, this);
    } catch (const std::system_error&) {
        unavailable = true;
    }
    return !unavailable;
}

void CViewPrefetcher::Prepare(LONGLONG at, LONGLONG bytes) {
    CFileView superseded;
    {
        MutexLock hold(mutex);
        if (!StartLocked()) {
            return;
        }
        if (state == State::kReady) {
            AddMapped(-prepared.Size());
            superseded = std::move(prepared);
        }
        offset = at;
        size = bytes;
        state = State::kRequested;
    }
    changed.NotifyAll();
    // `superseded` (prepared, but the reading went elsewhere) is unmapped here, outside the
    // lock; this happens only after a jump, not while the reading streams.
}

bool CViewPrefetcher::Take(LONGLONG at, LONGLONG bytes, CFileView& view) {
    MutexLock hold(mutex);
    if (state == State::kIdle || offset != at || size != bytes) {
        return false;
    }
    while (state == State::kRequested || state == State::kMapping) {
        changed.Wait(mutex);
    }
    if (state != State::kReady || offset != at || size != bytes) {
        return false;
    }
    AddMapped(-prepared.Size());
    view = std::move(prepared);
    state = State::kIdle;
    return true;
}

void CViewPrefetcher::Retire(CFileView view) {
    if (!view.Data()) {
        return;
    }
    {
        MutexLock hold(mutex);
        // One view at a time waits to be unmapped: a caller that retires faster than the
        // thread unmaps does the unmapping itself, so what is mapped stays bounded.
        // Nor is a thread started for it: a reading that never streams (a probe, a short
        // look at a file) has a few views to unmap and no use for one.
        if (unmapping || !thread.joinable()) {
            return; // unmapped here as `view` goes, outside the lock
        }
        AddMapped(view.Size());
        retired = std::move(view);
        unmapping = true;
    }
    changed.NotifyAll();
}

void CViewPrefetcher::Run() {
    MutexLock hold(mutex);
    for (;;) {
        while (!stopping && state != State::kRequested && !retired.Data()) {
            changed.Wait(mutex);
        }
        if (retired.Data()) {
            CFileView done = std::move(retired);
            hold.unlock();
            const LONGLONG bytes = done.Size();
            done.Unmap();
            AddMapped(-bytes);
            hold.lock();
            unmapping = false;
        }
        if (stopping) {
            break;
        }
        if (state == State::kRequested) {
            MapRequested();
        }
    }
    if (state == State::kReady) {
        AddMapped(-prepared.Size());
    }
    prepared.Unmap();
}

void CViewPrefetcher::MapRequested() {
    state = State::kMapping;
    const LONGLONG at = offset;
    const LONGLONG bytes = size;
    mutex.unlock();
    CFileView view;
    const bool mapped = SUCCEEDED(file.Map(at, bytes, view, true));
    mutex.lock();
    if (state == State::kMapping && offset == at && size == bytes) {
        if (mapped) {
            AddMapped(view.Size());
            prepared = std::move(view);
            state = State::kReady;
        } else {
            state = State::kIdle; // Take maps it itself
        }
        mutex.unlock();
        changed.NotifyAll();
        mutex.lock();
        return;
    }
    // Superseded while it was mapped (the state is kRequested again): dropped here.
    mutex.unlock();
    view.Unmap();
    mutex.lock();
}
