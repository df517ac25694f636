// CMappedFile: a file opened for reading whose parts are mapped into memory on demand, and
// CFileView, one such mapped part. Other processes may go on writing the file.
#pragma once

#include "platform/sdk/hresult.h"
#include "platform/sdk/wintypes.h"

#include <cstddef>
#include <filesystem>

// A read-only mapping of file bytes [Offset(), Offset() + Size()); unmapped on destruction.
class CFileView {
public:
    CFileView() = default;
    CFileView(CFileView&& other) noexcept;
    CFileView& operator=(CFileView&& other) noexcept;
    CFileView(const CFileView&) = delete;
    CFileView& operator=(const CFileView&) = delete;
    ~CFileView() { Unmap(); }

    const BYTE* Data() const { return data; }
    LONGLONG Offset() const { return offset; }
    LONGLONG Size() const { return size; }
    bool Holds(LONGLONG position) const {
        return data != nullptr && position >= offset && position - offset < size;
    }
    void Unmap();

private:
    friend class CMappedFile;
    CFileView(const BYTE* mapped, LONGLONG fileOffset, LONGLONG length)
        : data(mapped), offset(fileOffset), size(length) {}

    const BYTE* data = nullptr;
    LONGLONG offset = 0;
    LONGLONG size = 0;
};

// How the pages of a mapping come in when first touched.
enum class MapAccess {
    // With the system's read-around: the pages about the one touched come in with it.
    kReadAround,
    // The page touched alone; what the reading needs beyond it is asked for with WillNeed.
    kOnDemand,
};

class CMappedFile {
public:
    CMappedFile() = default;
    ~CMappedFile();
    CMappedFile(const CMappedFile&) = delete;
    CMappedFile& operator=(const CMappedFile&) = delete;

    // Opens an existing regular file. Failures: HRESULT_FROM_WIN32 of ERROR_FILE_NOT_FOUND,
    // ERROR_PATH_NOT_FOUND or ERROR_ACCESS_DENIED (also for a directory), E_INVALIDARG for
    // something that is not a regular file, E_FAIL otherwise.
    [[nodiscard]] HRESULT Open(const std::filesystem::path& path);
    // The size of the file on disk now.
    [[nodiscard]] HRESULT QuerySize(LONGLONG& size) const;
    // Maps `length` (> 0) bytes at `offset`, a multiple of Granularity(); the bytes must
    // exist in the file. With `faultIn` every page is brought in now, at the cost of this
    // call, instead of at the first access to it. `access` is a hint (Windows keeps its own
    // policy).
    [[nodiscard]] HRESULT Map(LONGLONG offset, LONGLONG length, CFileView& view,
                              bool faultIn = false,
                              MapAccess access = MapAccess::kReadAround) const;
    // Starts bringing `length` bytes at `offset` into the system's cache without waiting for
    // them; bytes past the end are ignored. A hint: nothing on Windows, whose cache reads
    // ahead by itself.
    void WillNeed(LONGLONG offset, LONGLONG length) const;
    // Copies up to `length` bytes at `offset` into `buffer` without a mapping; `read` is the
    // count delivered, short only where the file ends. Reads no more of the file than that
    // on Linux (no read-ahead).
    [[nodiscard]] HRESULT ReadAt(LONGLONG offset, LONGLONG length, BYTE* buffer,
                                 LONGLONG& read) const;
    // Alignment of mapping offsets (a power of two).
    static LONGLONG Granularity();

private:
#ifdef _WIN32
    HANDLE file = INVALID_HANDLE_VALUE;
#else
    int fd = -1;
#endif
};
