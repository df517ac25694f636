// CViewPrefetcher: maps the part of a file that a sequential reader will want next, with
// its pages brought in, and unmaps the parts it is done with, on a thread of its own.
//
// Bringing a mapped page in and taking it out again costs the kernel about as much as
// copying the page, so a reader that did both itself would spend half its time there. With
// this thread the reader finds the next window in place and hands the last one over.
//
// At most one view is prepared, and one waits to be unmapped, at a time: preparing another
// view drops the one before unless it was taken, and a view retired while another still
// waits is unmapped by the caller. When the thread cannot be started everything is done on the
// caller's thread instead: nothing is prepared and retired views are unmapped at once.
//
// Thread-safe. The file must outlive the prefetcher.
#pragma once

#include "platform/source/mapped_file.h"
#include "platform/win32/cond_var.h"
#include "platform/win32/mutex.h"

#include <atomic>
#include <thread>

class CViewPrefetcher {
public:
    explicit CViewPrefetcher(const CMappedFile& file) : file(file) {}
    ~CViewPrefetcher();
    CViewPrefetcher(const CViewPrefetcher&) = delete;
    CViewPrefetcher& operator=(const CViewPrefetcher&) = delete;

    // Starts mapping `size` (> 0) bytes at `offset` (see CMappedFile::Map).
    void Prepare(LONGLONG offset, LONGLONG size);
    // Moves the prepared view into `view` when it is exactly `size` bytes at `offset`,
    // waiting for it if it is still being mapped; false (nothing waited for) for any other
    // range, or when its mapping failed.
    [[nodiscard]] bool Take(LONGLONG offset, LONGLONG size, CFileView& view);
    // Unmaps `view` on the thread, or at once when another retired view is still mapped or
    // no view was prepared yet (the thread starts with the first Prepare).
    void Retire(CFileView view);

    // Bytes mapped here now: the prepared view and those not yet unmapped.
    LONGLONG MappedBytes() const { return mappedBytes.load(std::memory_order_relaxed); }

private:
    enum class State { kIdle, kRequested, kMapping, kReady };

    // Starts the thread if needed; false when it cannot run.
    [[nodiscard]] bool StartLocked() REQUIRES(mutex);
    void Run() EXCLUDES(mutex);
    // Maps the requested range and publishes it unless the request changed meanwhile. Lets
    // `mutex` go while it maps or unmaps.
    void MapRequested() REQUIRES(mutex);
    void AddMapped(LONGLONG bytes) { mappedBytes.fetch_add(bytes, std::memory_order_relaxed); }

    const CMappedFile& file;
    Mutex mutex;
    CondVar changed; // a request, a retired view, a finished map, or stop
    State state GUARDED_BY(mutex) = State::kIdle;
    LONGLONG offset GUARDED_BY(mutex) = 0;
    LONGLONG size GUARDED_BY(mutex) = 0;
    CFileView prepared GUARDED_BY(mutex);     // when kReady
    CFileView retired GUARDED_BY(mutex);      // waiting to be unmapped
    bool unmapping GUARDED_BY(mutex) = false; // `retired` is set or still being unmapped
    bool stopping GUARDED_BY(mutex) = false;
    bool unavailable GUARDED_BY(mutex) = false; // the thread could not be started
    std::atomic<LONGLONG> mappedBytes{0};
    // Last: started on first use, joined by the destructor.
    std::thread thread GUARDED_BY(mutex);
};
