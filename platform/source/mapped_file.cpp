#include "platform/source/mapped_file.h"

#include <algorithm>
#include <utility>

CFileView::CFileView(CFileView&& other) noexcept
    : data(std::exchange(other.data, nullptr)), offset(other.offset), size(other.size) {}

CFileView& CFileView::operator=(CFileView&& other) noexcept {
    if (this != &other) {
        Unmap();
        data = std::exchange(other.data, nullptr);
        offset = other.offset;
        size = other.size;
    }
    return *this;
}

#ifdef _WIN32

namespace {
// The smallest page size of the Windows targets; touching one byte in each brings it in.
constexpr LONGLONG kPageBytes = 4096;
} // namespace

void CFileView::Unmap() {
    if (data) {
        UnmapViewOfFile(data);
    }
    data = nullptr;
    size = 0;
}

CMappedFile::~CMappedFile() {
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
}

HRESULT CMappedFile::Open(const std::filesystem::path& path) {
    // Shared for writing and deletion: the file may still be arriving.
    file = CreateFileW(path.c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT CMappedFile::QuerySize(LONGLONG& size) const {
    LARGE_INTEGER value{};
    if (!GetFileSizeEx(file, &value)) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    size = value.QuadPart;
    return S_OK;
}

HRESULT CMappedFile::Map(LONGLONG offset, LONGLONG length, CFileView& view, bool faultIn,
                         MapAccess /*access*/) const {
    view.Unmap();
    // A mapping object of the file's current size; the view keeps it alive.
    const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    const auto high = static_cast<DWORD>(static_cast<ULONGLONG>(offset) >> 32);
    const auto low = static_cast<DWORD>(static_cast<ULONGLONG>(offset) & 0xFFFFFFFFu);
    void* mapped = MapViewOfFile(mapping, FILE_MAP_READ, high, low, static_cast<SIZE_T>(length));
    const DWORD error = GetLastError();
    CloseHandle(mapping);
    if (!mapped) {
        return HRESULT_FROM_WIN32(error);
    }
    view = CFileView(static_cast<const BYTE*>(mapped), offset, length);
    if (faultIn) {
        const auto* bytes = static_cast<const volatile BYTE*>(mapped);
        for (LONGLONG at = 0; at < length; at += kPageBytes) {
            (void)bytes[at];
        }
    }
    return S_OK;
}

void CMappedFile::WillNeed(LONGLONG /*offset*/, LONGLONG /*length*/) const {}

HRESULT CMappedFile::ReadAt(LONGLONG offset, LONGLONG length, BYTE* buffer, LONGLONG& read) const {
    read = 0;
    while (read < length) { // each step delivers at least one byte or ends the loop
        OVERLAPPED at{};
        const auto position = static_cast<ULONGLONG>(offset + read);
        at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        const auto chunk = static_cast<DWORD>(std::min<LONGLONG>(length - read, 1 << 30));
        DWORD got = 0;
        if (!ReadFile(file, buffer + read, chunk, &got, &at)) {
            const DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF) {
                break;
            }
            return HRESULT_FROM_WIN32(error);
        }
        if (got == 0) {
            break;
        }
        read += got;
    }
    return S_OK;
}

LONGLONG CMappedFile::Granularity() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwAllocationGranularity;
}

#else

#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

HRESULT FromErrno(int error) {
    switch (error) {
    case ENOENT:
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM:
    case EISDIR:
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    case ENOMEM:
        return E_OUTOFMEMORY;
    default:
        return E_FAIL;
    }
}

// Brings every page of a new mapping in. The kernel's batch request (Linux 5.14) costs a
// fifth less than mapping with MAP_POPULATE; without it a read of a byte per page does the
// same, one fault for each group of pages the kernel maps around the one touched.
void FaultIn(const BYTE* data, LONGLONG length) {
#ifdef MADV_POPULATE_READ
    if (madvise(const_cast<BYTE*>(data), static_cast<std::size_t>(length), MADV_POPULATE_READ) ==
        0) {
        return;
    }
#endif
    const long page = sysconf(_SC_PAGESIZE);
    const auto* bytes = reinterpret_cast<const volatile BYTE*>(data);
    for (LONGLONG at = 0; at<length; at += page> 0 ? page : 4096) {
        (void)bytes[at];
    }
}

} // namespace

void CFileView::Unmap() {
    if (data) {
        munmap(const_cast<BYTE*>(data), static_cast<std::size_t>(size));
    }
    data = nullptr;
    size = 0;
}

CMappedFile::~CMappedFile() {
    if (fd >= 0) {
        close(fd);
    }
}

HRESULT CMappedFile::Open(const std::filesystem::path& path) {
    // Non-blocking so that a FIFO is refused below instead of waiting for a writer.
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return FromErrno(errno);
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return FromErrno(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    }
    if (!S_ISREG(info.st_mode)) {
        return E_INVALIDARG;
    }
    // ReadAt serves reads away from the mapped windows (probes, the tail): the kernel's read-
    // ahead would take a probe just past bytes asked for with WillNeed for a stream and read
    // megabytes after it. Mapped pages keep their own policy (Map's `access`).
    static_cast<void>(posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM));
    return S_OK;
}

HRESULT CMappedFile::QuerySize(LONGLONG& size) const {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return FromErrno(errno);
    }
    size = static_cast<LONGLONG>(info.st_size);
    return S_OK;
}

HRESULT CMappedFile::Map(LONGLONG offset, LONGLONG length, CFileView& view, bool faultIn,
                         MapAccess access) const {
    view.Unmap();
    void* mapped = mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_SHARED, fd,
                        static_cast<off_t>(offset));
    if (mapped == MAP_FAILED) {
        return FromErrno(errno);
    }
    view = CFileView(static_cast<const BYTE*>(mapped), offset, length);
    // Without read-around a first touch reads its page alone, where the kernel would read
    // its whole read-ahead size (megabytes on some disks) about it. A failure keeps the
    // read-around: only the cost differs.
    if (access == MapAccess::kOnDemand) {
        static_cast<void>(madvise(mapped, static_cast<std::size_t>(length), MADV_RANDOM));
    }
    if (faultIn) {
        FaultIn(static_cast<const BYTE*>(mapped), length);
    }
    return S_OK;
}

void CMappedFile::WillNeed(LONGLONG offset, LONGLONG length) const {
    // Linux reads at most the larger of the disk's read-ahead size and its largest request
    // per call and drops the rest, so the range is asked for in steps no larger than the
    // smallest read-ahead size in use (128 KiB). Each call queues its reads and returns; a
    // failure only leaves the pages to come in when touched.
    constexpr LONGLONG kStep = 128 * 1024;
    for (LONGLONG done = 0; done < length; done += kStep) {
        static_cast<void>(posix_fadvise(fd, static_cast<off_t>(offset + done),
                                        static_cast<off_t>(std::min(kStep, length - done)),
                                        POSIX_FADV_WILLNEED));
    }
}

HRESULT CMappedFile::ReadAt(LONGLONG offset, LONGLONG length, BYTE* buffer, LONGLONG& read) const {
    read = 0;
    while (read < length) { // each step delivers at least one byte or ends the loop
        const ssize_t got = pread(fd, buffer + read, static_cast<std::size_t>(length - read),
                                  static_cast<off_t>(offset + read));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return FromErrno(errno);
        }
        if (got == 0) {
            break;
        }
        read += got;
    }
    return S_OK;
}

LONGLONG CMappedFile::Granularity() {
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? page : 4096;
}

#endif
