#include "platform/source/file_async_reader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {

// The Windows view granularity; keeps window positions the same on both systems.
constexpr LONGLONG kPreferredAlignment = 64 * 1024;
constexpr LONGLONG kMaxWindowBytes = 1LL << 30;
constexpr LONGLONG kScanBufferBytes = 64 * 1024;
constexpr LONGLONG kFirstReadAheadBytes = 64 * 1024;

} // namespace

LONGLONG CFileAsyncReader::WindowAlignment() {
    return std::max(kPreferredAlignment, CMappedFile::Granularity());
}

CFileAsyncReader::CFileAsyncReader(LONGLONG windowSize, std::optional<LONGLONG> expected)
    : windowBytes(windowSize), expectedSize(expected),
      readAhead(std::min(kFirstReadAheadBytes, windowSize), windowSize) {}

HRESULT CFileAsyncReader::Create(const std::filesystem::path& path,
                                 ComPtr<CFileAsyncReader>& reader,
                                 const FileAsyncReaderOptions& options) {
    reader.Reset();
    if (options.expectedSize && *options.expectedSize < 0) {
        return E_INVALIDARG;
    }
    if (options.windowBytes <= 0 || options.windowBytes > kMaxWindowBytes) {
        return E_INVALIDARG;
    }
    const LONGLONG alignment = WindowAlignment();
    const LONGLONG window = (options.windowBytes + alignment - 1) / alignment * alignment;

    auto* object = new (std::nothrow) CFileAsyncReader(window, options.expectedSize);
    if (!object) {
        return E_OUTOFMEMORY;
    }
    // The object's initial reference.
    auto created = ComPtr<CFileAsyncReader>::Attach(object);
    {
        // Not shared yet, so never contended: held for what the members' lock rule says.
        SpinLockGuard hold(created->lock);
        HRESULT hr = created->file.Open(path);
        if (FAILED(hr)) {
            return hr;
        }
        LONGLONG size = 0;
        hr = created->file.QuerySize(size);
        if (FAILED(hr)) {
            return hr;
        }
        created->SetAvailable(size);
    }
    reader = std::move(created);
    return S_OK;
}

STDMETHODIMP CFileAsyncReader::SyncRead(LONGLONG position, LONG length, BYTE* buffer) {
    SpinLockGuard hold(lock);
    // Counted under the lock, without an atomic increment.
    syncReads.store(syncReads.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (!buffer) {
        return E_POINTER;
    }
    if (position < 0 || length < 0) {
        return E_INVALIDARG;
    }
    if (!complete && available - position < length) {
        RefreshSize(); // the bytes asked for may have been written since
    }
    const LONGLONG count = std::clamp<LONGLONG>(available - position, 0, length);
    const bool continues = position == nextPosition;
    nextPosition = position + count;
    if (!windowStreams) {
        ReadAhead(position, count);
    }
    if (count > 0 && !window.Holds(position)) {
        if (!continues && !ScanBufferHolds(position, count) && ReturnsToRecentRead(position)) {
            const HRESULT hr = FillScanBuffer(position);
            if (FAILED(hr)) {
                return hr;
            }
        }
        if (ScanBufferHolds(position, count)) {
            std::memcpy(buffer, scanBuffer.get() + (position - scanStart),
                        static_cast<std::size_t>(count));
            return count == length ? S_OK : S_FALSE;
        }
        if (!continues) {
            return ReadDirect(position, count, length, buffer);
        }
    }
    for (LONGLONG done = 0; done < count;) { // each step copies at least one byte
        LONGLONG copied = 0;
        const HRESULT hr = CopyFromWindow(position + done, count - done, buffer + done, copied);
        if (FAILED(hr)) {
            return hr;
        }
        done += copied;
    }
    return count == length ? S_OK : S_FALSE;
}

STDMETHODIMP CFileAsyncReader::Length(LONGLONG* total, LONGLONG* availableOut) {
    if (!total || !availableOut) {
        return E_POINTER;
    }
    SpinLockGuard hold(lock);
    if (!complete) {
        RefreshSize();
    }
    *total = complete ? available : *expectedSize;
    *availableOut = available;
    return S_OK;
}

void CFileAsyncReader::RefreshSize() {
    ++sizeChecks;
    LONGLONG size = 0;
    if (SUCCEEDED(file.QuerySize(size))) {
        SetAvailable(size);
    }
}

void CFileAsyncReader::SetAvailable(LONGLONG size) {
    // Copies never reach past `available`, so a window over bytes that a shrinking file has
    // lost is never touched there.
    available = size;
    complete = !expectedSize || size >= *expectedSize;
}

HRESULT CFileAsyncReader::MoveWindow(LONGLONG position) {
    const LONGLONG alignment = WindowAlignment();
    // Forwards the window starts at the request; backwards (a scan towards the start) the
    // request lands in its middle, so the next steps back stay inside it.
    LONGLONG start = position / alignment * alignment;
    if (window.Data() && position < window.Offset()) {
        const LONGLONG centred =
            std::max<LONGLONG>(0, position - windowBytes / 2) / alignment * alignment;
        if (position - centred < windowBytes) {
            start = centred;
        }
    }
    const LONGLONG size = std::min(windowBytes, available - start);
    // Reading that ran off the end of the window goes on into the next one.
    const bool streaming = window.Data() && position == window.Offset() + window.Size();
    prefetcher.Retire(std::move(window));
    windowMapped = 0;
    // A window of streaming reading keeps the system's read-around, which the prefetcher's
    // read of the next window relies on; the read-ahead then has nothing to add.
    windowStreams = streaming;
    if (streaming) {
        readAhead.Reset();
    }
    if (prefetcher.Take(start, size, window)) {
        ++prefetched;
    } else {
        const HRESULT hr = file.Map(start, size, window, false,
                                    streaming ? MapAccess::kReadAround : MapAccess::kOnDemand);
        if (FAILED(hr)) {
            return hr;
        }
    }
    ++remaps;
    windowMapped = size;
    const LONGLONG next = start + size;
    if (streaming && next < available) {
        prefetcher.Prepare(next, std::min(windowBytes, available - next));
    }
    peakMappedBytes = std::max<LONGLONG>(peakMappedBytes, MappedBytes());
    return S_OK;
}

void CFileAsyncReader::ReadAhead(LONGLONG position, LONGLONG count) {
    if (const std::optional<CReadAhead::Range> range = readAhead.Next(position, count, available)) {
        ++readAheads;
        file.WillNeed(range->offset, range->length);
    }
}

bool CFileAsyncReader::ReturnsToRecentRead(LONGLONG position) const {
    // Close enough for the steps of one scan, far below the spread of random probes.
    const LONGLONG reach = kScanBufferBytes;
    return std::any_of(recentDirect.begin(), recentDirect.end(), [&](LONGLONG earlier) {
        return earlier >= 0 && position > earlier - reach && position < earlier + reach;
    });
}

bool CFileAsyncReader::ScanBufferHolds(LONGLONG position, LONGLONG count) const {
    return scanFill > 0 && position >= scanStart && position + count <= scanStart + scanFill;
}

HRESULT CFileAsyncReader::FillScanBuffer(LONGLONG position) {
    ++directReads;
    scanFill = 0;
    if (!scanBuffer) {
        scanBuffer.reset(new (std::nothrow) BYTE[kScanBufferBytes]);
        if (!scanBuffer) {
            return S_OK; // the request is then read directly
        }
    }
    LONGLONG read = 0;
    const HRESULT hr = file.ReadAt(position, std::min(kScanBufferBytes, available - position),
                                   scanBuffer.get(), read);
    if (FAILED(hr)) {
        return hr;
    }
    scanStart = position;
    scanFill = read;
    return S_OK;
}

HRESULT CFileAsyncReader::ReadDirect(LONGLONG position, LONGLONG count, LONG length, BYTE* buffer) {
    ++directReads;
    recentDirect[1] = recentDirect[0];
    recentDirect[0] = position;
    LONGLONG read = 0;
    const HRESULT hr = file.ReadAt(position, count, buffer, read);
    if (FAILED(hr)) {
        return hr;
    }
    return read == length ? S_OK : S_FALSE;
}

HRESULT CFileAsyncReader::CopyFromWindow(LONGLONG position, LONGLONG count, BYTE* buffer,
                                         LONGLONG& copied) {
    if (!window.Holds(position)) {
        const HRESULT hr = MoveWindow(position);
        if (FAILED(hr)) {
            return hr;
        }
    }
    copied = std::min(count, window.Offset() + window.Size() - position);
    std::memcpy(buffer, window.Data() + (position - window.Offset()),
                static_cast<std::size_t>(copied));
    return S_OK;
}
