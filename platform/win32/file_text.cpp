/*
 * Opens a path once, checks type and size on that descriptor, then reads at most the size found
 * there. The caller must go by the returned status, since text may be partly filled after a failed
 * read.
 */
#include "platform/win32/file_text.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owns the descriptor until scope exit, which covers each early return; a copy would close it
// twice.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::filesystem::path& path)
        // O_NONBLOCK: opening a FIFO must not wait for a writer.
        : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    int Get() const { return fd; }

private:
    int fd;
};

} // namespace

FileTextStatus ReadFileText(const std::filesystem::path& path, std::uintmax_t limit,
                            FileText& file) {
    ReadOnlyFile fd(path);
    if (fd.Get() < 0) {
        file.error = errno;
        // ENOTDIR means that a parent in the path is not a directory, so the file cannot exist
        // either.
        return file.error == ENOENT || file.error == ENOTDIR ? FileTextStatus::Missing
                                                             : FileTextStatus::Failed;
    }
    struct stat status {};
    // Asking the descriptor, not the path, ties the checks to the very file that is read, even if
    // the path is replaced meanwhile.
    if (::fstat(fd.Get(), &status) != 0) {
        file.error = errno;
        return FileTextStatus::Failed;
    }
    if (!S_ISREG(status.st_mode)) {
        return FileTextStatus::NotRegular;
    }
    // A file of exactly `limit` bytes is accepted.
    if (static_cast<std::uintmax_t>(status.st_size) > limit) {
        return FileTextStatus::TooLarge;
    }
    // Keeps the set-user-ID, set-group-ID and sticky bits along with the permissions.
    file.mode = status.st_mode & 07777;
    file.text.resize(static_cast<std::size_t>(status.st_size));
    // Reads the size fstat reported, or less if the file shrinks meanwhile.
    std::size_t filled = 0;
    while (filled < file.text.size()) { // each pass reads at least one byte or ends
        const ssize_t got = ::read(fd.Get(), &file.text[filled], file.text.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            file.error = errno;
            return FileTextStatus::Failed;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    // Drops the zero bytes left at the end when the file shrank during the read.
    file.text.resize(filled);
    return FileTextStatus::Read;
}
