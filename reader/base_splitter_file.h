// CBaseSplitterFile: the buffered, position-tracking byte and bit reader over an upstream
// IAsyncReader. One 2048-byte-class cache window serves small sequential reads; larger
// requests bypass it, their whole windows read with one request. It knows nothing of any container
// format.
//
// Not thread-safe: used by one thread at a time (discovery, then the worker thread).
#pragma once

#include "platform/sdk/async_reader.h"
#include "platform/sdk/hresult.h"

#include <cstring>
#include <memory>

class CBaseSplitterFile {
public:
    // Takes a reference on `source`. `hr` reports E_UNEXPECTED for a null source, E_FAIL for
    // a source that cannot state its total length, E_OUTOFMEMORY when the window cannot be
    // allocated; the caller destroys the object on failure.
    CBaseSplitterFile(IAsyncReader* source, HRESULT& hr, int cacheSize);
    virtual ~CBaseSplitterFile();

    CBaseSplitterFile(const CBaseSplitterFile&) = delete;
    CBaseSplitterFile& operator=(const CBaseSplitterFile&) = delete;

    // Moves the fetch position (clamped to 0..length) and discards buffered bits.
    virtual void Seek(LONGLONG pos);
    // Called once by Read when the upstream first reports the whole file as available.
    virtual void OnWholeFileAvailable() {}
    // Reads `length` bytes at the fetch position. S_FALSE when the data ended first (the bytes
    // before that point are delivered); E_NOINTERFACE without a source; E_INVALIDARG for a
    // null buffer; otherwise the first failing SyncRead result, unchanged.
    [[nodiscard]] virtual HRESULT Read(BYTE* data, LONGLONG length);

    // Position of the next unread whole byte.
    LONGLONG GetPos() const { return position - bitCount / 8; }
    LONGLONG GetLength() const { return length; }
    // Asks the upstream on every call; grows while the source still receives the file.
    LONGLONG GetAvailable();
    LONGLONG GetRemaining();
    bool IsWholeFileAvailable() const { return wholeFileAvailable; }

    // The next `bits` (1..32, at most kMaxBitRead) bits, most significant first; 0 when a byte
    // cannot be fetched (nothing is consumed then).
    ULONGLONG BitRead(int bits, bool peek = false) {
        // Whole bytes on a byte boundary that the window holds, once the whole file is there:
        // the 1-byte Reads would only copy them from the window, so they are taken from it
        // here. Tag headers and resynchronisation scans read this way.
        if (bitCount == 0 && (bits & 7) == 0 && bits > 0 && bits <= 32 && wholeFileAvailable &&
            WindowHolds(position, bits >> 3)) {
            const BYTE* bytes = cache.get() + (position - cacheStart);
            ULONGLONG value = 0;
            for (int i = 0; i < bits >> 3; ++i) {
                value = (value << 8) | bytes[i];
            }
            if (!peek) {
                position += bits >> 3;
            }
            return value;
        }
        return BufferedBitRead(bits, peek);
    }
    // Byte-aligned read: drops what is left of a partly consumed byte, then Read.
    [[nodiscard]] HRESULT ByteRead(BYTE* data, LONGLONG count) {
        if (data && count > 0) {
            if (const BYTE* held = TakeFromWindow(count)) {
                std::memcpy(data, held, static_cast<std::size_t>(count));
                return S_OK;
            }
        }
        return AlignAndRead(data, count);
    }
    // Once the whole file is there, the next `count` whole bytes where the window holds them
    // all: the reader moves past them as ByteRead would, and the bytes stay valid until the
    // next read. Null, with nothing consumed, otherwise. The demux loop reads every record
    // header and small payload this way instead of copying it out through Read.
    const BYTE* TakeFromWindow(LONGLONG count) {
        const LONGLONG at = GetPos();
        if (!wholeFileAvailable || !WindowHolds(at, count)) {
            return nullptr;
        }
        position = at + count;
        bitCount = 0;
        bitBuffer = 0;
        return cache.get() + (at - cacheStart);
    }
    // The same bytes without moving past them, while no partly read byte is buffered. The
    // demux loop looks at a record's type byte and sub-header bytes before it reads them.
    const BYTE* PeekWindow(LONGLONG count) const {
        if (bitCount != 0 || !wholeFileAvailable || !WindowHolds(position, count)) {
            return nullptr;
        }
        return cache.get() + (position - cacheStart);
    }
    // `count` bytes at `at`, from the window where it holds them all, else with one request
    // of just those bytes; neither the position nor the window moves. Results as Read's. A
    // resynchronisation checks the record after every candidate boundary, far from where it
    // scans: read through the window, each check would refill it twice.
    [[nodiscard]] HRESULT PeekAt(LONGLONG at, BYTE* data, LONGLONG count);
    // Exp-Golomb ue(v) and se(v) (ITU-T H.264 9.1).
    ULONGLONG UExpGolombRead();
    LONGLONG SExpGolombRead();

    static constexpr int kMaxBitRead = 56;

private:
    // Whether the window holds the `count` bytes at `at`.
    bool WindowHolds(LONGLONG at, LONGLONG count) const {
        return cacheFill > 0 && at >= cacheStart && count <= cacheStart + cacheFill - at;
    }
    bool CoversPosition() const {
        return cacheFill > 0 && cacheStart <= position && position < cacheStart + cacheFill;
    }
    LONGLONG FetchLimit();
    // The most bytes one bypassing request takes: whole windows within kMaxBulkRead.
    LONGLONG MaxBulkRead() const;
    static constexpr LONGLONG kMaxBulkRead = 1 << 30;
    [[nodiscard]] HRESULT FillWindow(LONGLONG chunk);
    // Buffers at least `bits` bits; false when a byte cannot be fetched.
    [[nodiscard]] bool FetchBits(int bits);
    ULONGLONG BufferedBitRead(int bits, bool peek);
    HRESULT AlignAndRead(BYTE* data, LONGLONG count);

    ULONGLONG bitBuffer = 0;
    int bitCount = 0;
    IAsyncReader* source = nullptr;
    std::unique_ptr<BYTE[]> cache;
    LONGLONG cacheStart = 0;
    LONGLONG cacheFill = 0;
    LONGLONG cacheSize = 0;
    bool totalNotReported = false;
    bool wholeFileAvailable = false;
    LONGLONG position = 0;
    LONGLONG length = 0;
    LONGLONG lastAvailable = 0; // available length at the last Read while the file arrives
    bool availableKnown = true; // the upstream's Length answered at the last Read
};
