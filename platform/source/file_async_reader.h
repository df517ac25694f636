// CFileAsyncReader: an IAsyncReader over a file, the byte source of the asynchronous file
// source filter.
//
// SyncRead copies from a window of the file mapped into memory, so a request costs no
// system call unless it falls outside the window. Reading that goes on where the previous
// request ended moves the window there (a request that straddles its end is served across
// the move). A request elsewhere outside the window (a probe during a search, a step back)
// is read from the file directly: moving the window for it would map, fault in and unmap a
// window for a few bytes. But a request that comes back within 64 KiB of one of the last
// two read directly (a resynchronising scan that probes far ahead between its own steps)
// reads the 64 KiB from there into a scan buffer, which serves the next steps of the scan.
// Once reading has run from one window into the next, a second thread maps the window after
// that with its pages in, and unmaps the windows left behind (CViewPrefetcher). At most
// three windows are mapped at once (the current one, the next, and the last until it is
// unmapped), so the memory used stays within three window sizes whatever the file's size.
//
// Until the reading streams, pages come in as they are needed (CReadAhead): the first
// window, and one mapped after a jump, are mapped without the system's read-around, and the
// bytes ahead of a reading that goes on are asked for in spans that start at 64 KiB and
// double up to the window size, so that an open or a seek with a file not in the cache reads
// little more than it uses. From the first window the reading runs into, windows have the
// system's read-around and the prefetcher's read.
//
// A file that is still being written (a download, a recording) is opened with the size it
// will have. Until the file on disk reaches that size, Length reports it as the total and
// the bytes written so far as available, re-reading the size on disk (one stat) on each
// call, and SyncRead of bytes not yet written delivers those that exist and returns S_FALSE
// without waiting. From the moment the file has its size (at once when no size is given),
// total and available are the size on disk and it is not looked at again.
//
// Every method may be called from any thread.
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/sdk/hresult.h"
#include "platform/source/mapped_file.h"
#include "platform/source/read_ahead.h"
#include "platform/source/sync_async_reader.h"
#include "platform/source/view_prefetcher.h"
#include "platform/win32/spin_lock.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

struct FileAsyncReaderOptions {
    // Final size of a file that is still being written; empty for a complete file.
    std::optional<LONGLONG> expectedSize;
    // Bytes mapped at a time; rounded up to the window alignment, at most 1 GiB.
    LONGLONG windowBytes = 4 * 1024 * 1024;
};

class CFileAsyncReader final : public CSyncAsyncReader {
public:
    // Window positions are multiples of this (the Windows view granularity, and at least a
    // page everywhere).
    static LONGLONG WindowAlignment();

    // Opens `path`; see CMappedFile::Open for the failures. A negative expected size or a
    // window size out of range gives E_INVALIDARG.
    [[nodiscard]] static HRESULT Create(const std::filesystem::path& path,
                                        ComPtr<CFileAsyncReader>& reader,
                                        const FileAsyncReaderOptions& options = {});

    // S_OK when all bytes were delivered; S_FALSE when the available data ended first (the
    // bytes before that point are delivered); a mapping failure is returned as it came.
    STDMETHODIMP SyncRead(LONGLONG position, LONG length, BYTE* buffer) override;
    STDMETHODIMP Length(LONGLONG* total, LONGLONG* available) override;

    // For tests: SyncRead calls, windows mapped (the first one included), requests read
    // without the window, size checks on disk, and the bytes mapped now and at most so far
    // (the windows ahead and behind included).
    ULONG SyncReadCount() const { return syncReads; }
    ULONG RemapCount() const { return remaps; }
    ULONG DirectReadCount() const { return directReads; }
    ULONG SizeCheckCount() const { return sizeChecks; }
    // Windows that were mapped ahead of the reading (included in RemapCount).
    ULONG PrefetchedCount() const { return prefetched; }
    // Ranges asked of the system ahead of the reading while it did not stream.
    ULONG ReadAheadCount() const { return readAheads; }
    LONGLONG MappedBytes() const { return windowMapped + prefetcher.MappedBytes(); }
    LONGLONG PeakMappedBytes() const { return peakMappedBytes; }
    LONGLONG WindowBytes() const { return windowBytes; }

private:
    CFileAsyncReader(LONGLONG windowSize, std::optional<LONGLONG> expected);
    ~CFileAsyncReader() override = default;

    void RefreshSize() REQUIRES(lock);
    void SetAvailable(LONGLONG size) REQUIRES(lock);
    [[nodiscard]] HRESULT MoveWindow(LONGLONG position) REQUIRES(lock);
    [[nodiscard]] HRESULT ReadDirect(LONGLONG position, LONGLONG count, LONG length, BYTE* buffer)
        REQUIRES(lock);
    // Whether `position` lies within 64 KiB of one of the last two direct reads.
    bool ReturnsToRecentRead(LONGLONG position) const REQUIRES(lock);
    bool ScanBufferHolds(LONGLONG position, LONGLONG count) const REQUIRES(lock);
    void ReadAhead(LONGLONG position, LONGLONG count) REQUIRES(lock);
    [[nodiscard]] HRESULT FillScanBuffer(LONGLONG position) REQUIRES(lock);
    [[nodiscard]] HRESULT CopyFromWindow(LONGLONG position, LONGLONG count, BYTE* buffer,
                                         LONGLONG& copied) REQUIRES(lock);

    const LONGLONG windowBytes;
    const std::optional<LONGLONG> expectedSize;

    // A spin lock: the peer reads in blocks of a few kilobytes, one after another, and the
    // window moves (the only long section) once per window.
    SpinLock lock;
    CMappedFile file GUARDED_BY(lock);
    CFileView window GUARDED_BY(lock);
    bool windowStreams GUARDED_BY(lock) = false; // mapped with read-around, as reading streams
    CReadAhead readAhead GUARDED_BY(lock);
    CViewPrefetcher prefetcher{file};           // after `file`, which it maps from
    LONGLONG nextPosition GUARDED_BY(lock) = 0; // where the last request ended
    std::array<LONGLONG, 2> recentDirect GUARDED_BY(lock){-1, -1}; // latest first
    std::unique_ptr<BYTE[]> scanBuffer GUARDED_BY(lock);           // allocated when first needed
    LONGLONG scanStart GUARDED_BY(lock) = 0;
    LONGLONG scanFill GUARDED_BY(lock) = 0;
    LONGLONG available GUARDED_BY(lock) = 0; // bytes on disk as last seen
    bool complete GUARDED_BY(lock) = false;  // the file has its final size: no more size checks

    std::atomic<ULONG> syncReads{0};
    std::atomic<ULONG> remaps{0};
    std::atomic<ULONG> directReads{0};
    std::atomic<ULONG> sizeChecks{0};
    std::atomic<ULONG> prefetched{0};
    std::atomic<ULONG> readAheads{0};
    std::atomic<LONGLONG> windowMapped{0}; // the size of `window`
    std::atomic<LONGLONG> peakMappedBytes{0};
};
