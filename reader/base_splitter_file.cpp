#include "reader/base_splitter_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

// H.264 ue(v) codes of conforming streams have at most 32 leading zeros; a longer run of
// zeros is not a code, and counting it would walk the rest of the file.
constexpr int kMaxExpGolombZeros = 32;

} // namespace

CBaseSplitterFile::CBaseSplitterFile(IAsyncReader* upstream, HRESULT& hr, int cacheBytes)
    : source(upstream) {
    if (source) {
        source->AddRef();
    }
    if (!source) {
        hr = E_UNEXPECTED;
        return;
    }
    LONGLONG total = 0;
    LONGLONG available = 0;
    const HRESULT lengthResult = source->Length(&total, &available);
    totalNotReported = total == 0 && available > 0;
    wholeFileAvailable = total > 0 && total == available;
    length = total;
    if (FAILED(lengthResult) || totalNotReported || total < 0) {
        hr = E_FAIL;
        return;
    }
    // A window of no bytes could never make progress.
    if (cacheBytes <= 0) {
        hr = E_INVALIDARG;
        return;
    }
    cache.reset(new (std::nothrow) BYTE[static_cast<std::size_t>(cacheBytes)]);
    if (!cache) {
        hr = E_OUTOFMEMORY;
        return;
    }
    cacheSize = cacheBytes;
    cacheFill = 0;
    hr = S_OK;
}

CBaseSplitterFile::~CBaseSplitterFile() {
    if (source) {
        source->Release();
    }
}

void CBaseSplitterFile::Seek(LONGLONG pos) {
    position = std::clamp<LONGLONG>(pos, 0, length);
    bitCount = 0;
    bitBuffer = 0;
}

LONGLONG CBaseSplitterFile::FetchLimit() {
    // A source that cannot say what has arrived leaves it to SyncRead.
    if (wholeFileAvailable || !availableKnown) {
        return length;
    }
    // While the source is still receiving the file, the window is filled only with bytes
    // that exist, so that reads at the live edge succeed as soon as their bytes have arrived.
    return std::clamp<LONGLONG>(lastAvailable, 0, length);
}

HRESULT CBaseSplitterFile::Read(BYTE* data, LONGLONG count) {
    if (!source) {
        return E_NOINTERFACE;
    }
    if (!data) {
        return E_INVALIDARG;
    }

    if (!wholeFileAvailable) {
        LONGLONG total = 0;
        LONGLONG available = -1;
        availableKnown = SUCCEEDED(source->Length(&total, &available));
        lastAvailable = available;
        if (availableKnown && total == available) {
            wholeFileAvailable = true;
            OnWholeFileAvailable();
        }
    }

    if (count > 0 && CoversPosition()) {
        const LONGLONG n = std::min(count, cacheStart + cacheFill - position);
        std::memcpy(data, cache.get() + (position - cacheStart), static_cast<std::size_t>(n));
        position += n;
        data += n;
        count -= n;
    }

    // Every whole window but the last in one request: a request per window would cost a
    // call and a lock every couple of kilobytes of a large payload. Where that request fails,
    // the windows are read one by one, so that the position still tells how far the data went.
    const LONGLONG bulk = std::min((count - 1) / cacheSize * cacheSize, MaxBulkRead());
    if (bulk > 0 && source->SyncRead(position, static_cast<LONG>(bulk), data) == S_OK) {
        position += bulk;
        data += bulk;
        count -= bulk;
    }
    while (count > cacheSize) {
        const HRESULT hr = source->SyncRead(position, static_cast<LONG>(cacheSize), data);
        if (hr != S_OK) {
            return hr;
        }
        position += cacheSize;
        data += cacheSize;
        count -= cacheSize;
    }

    while (count > 0) {
        const LONGLONG chunk = std::min(cacheSize, FetchLimit() - position);
        const LONGLONG n = std::min(count, chunk);
        if (n <= 0) {
            return S_FALSE;
        }
        HRESULT hr = FillWindow(chunk);
        if (hr == S_FALSE && !availableKnown && n < chunk) {
            // The live edge lies inside the window: take only the bytes asked for.
            hr = FillWindow(n);
        }
        if (hr != S_OK) {
            return hr;
        }
        std::memcpy(data, cache.get(), static_cast<std::size_t>(n));
        position += n;
        data += n;
        count -= n;
    }
    return S_OK;
}

HRESULT CBaseSplitterFile::PeekAt(LONGLONG at, BYTE* data, LONGLONG count) {
    if (!source) {
        return E_NOINTERFACE;
    }
    if (!data || at < 0 || count < 0 || count > std::numeric_limits<LONG>::max()) {
        return E_INVALIDARG;
    }
    if (WindowHolds(at, count)) {
        std::memcpy(data, cache.get() + (at - cacheStart), static_cast<std::size_t>(count));
        return S_OK;
    }
    return count == 0 ? S_OK : source->SyncRead(at, static_cast<LONG>(count), data);
}

LONGLONG CBaseSplitterFile::MaxBulkRead() const {
    return kMaxBulkRead / cacheSize * cacheSize;
}

HRESULT CBaseSplitterFile::FillWindow(LONGLONG chunk) {
    // A failed fetch may have overwritten part of the window, so it holds nothing until the
    // fetch succeeds.
    cacheFill = 0;
    const HRESULT hr = source->SyncRead(position, static_cast<LONG>(chunk), cache.get());
    if (hr != S_OK) {
        return hr;
    }
    cacheStart = position;
    cacheFill = chunk;
    return S_OK;
}

LONGLONG CBaseSplitterFile::GetAvailable() {
    LONGLONG total = 0;
    LONGLONG available = 0;
    if (!source || FAILED(source->Length(&total, &available))) {
        return 0;
    }
    return available;
}

LONGLONG CBaseSplitterFile::GetRemaining() {
    const LONGLONG remaining = GetAvailable() - GetPos();
    return remaining < 0 ? 0 : remaining;
}

bool CBaseSplitterFile::FetchBits(int bits) {
    // Once the whole file is there, a 1-byte Read that the window covers only copies the
    // byte, so the bytes are taken from the window here without the call.
    if (wholeFileAvailable) {
        while (bitCount < bits && CoversPosition()) {
            bitBuffer = (bitBuffer << 8) | cache[static_cast<std::size_t>(position - cacheStart)];
            ++position;
            bitCount += 8;
        }
    }
    while (bitCount < bits) {
        BYTE byte = 0;
        if (Read(&byte, 1) != S_OK) {
            return false;
        }
        bitBuffer = (bitBuffer << 8) | byte;
        bitCount += 8;
    }
    return true;
}

ULONGLONG CBaseSplitterFile::BufferedBitRead(int bits, bool peek) {
    if (bits <= 0 || bits > kMaxBitRead || !FetchBits(bits)) {
        return 0;
    }
    const ULONGLONG value = (bitBuffer >> (bitCount - bits)) & ((1ULL << bits) - 1);
    if (!peek) {
        bitCount -= bits;
        bitBuffer &= (1ULL << bitCount) - 1;
    }
    return value;
}

HRESULT CBaseSplitterFile::AlignAndRead(BYTE* data, LONGLONG count) {
    Seek(GetPos());
    return Read(data, count);
}

ULONGLONG CBaseSplitterFile::UExpGolombRead() {
    int zeros = 0;
    for (;;) {
        if (!FetchBits(1)) {
            return (1ULL << zeros) - 1;
        }
        if (BitRead(1) != 0) {
            break;
        }
        if (++zeros > kMaxExpGolombZeros) {
            return (1ULL << kMaxExpGolombZeros) - 1;
        }
    }
    return (1ULL << zeros) - 1 + BitRead(zeros);
}

LONGLONG CBaseSplitterFile::SExpGolombRead() {
    const ULONGLONG k = UExpGolombRead();
    const auto half = static_cast<LONGLONG>((k + 1) / 2);
    return (k & 1) ? half : -static_cast<LONGLONG>(k / 2);
}
