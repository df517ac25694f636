/*
 * Loads and saves the whole registry tree as one text file, for one callback at a time. Both entry
 * points resolve the file's path, take a lock on a companion file, parse the text into a tree and
 * hand that tree to the caller's function. An update then formats the changed tree and swaps it in
 * through a temporary file and a rename, still under the exclusive lock. Nothing is cached between
 * calls, so each one works on its own tree, and failures come back as ERROR_* codes.
 */
#include "platform/registry/registry_store.h"

#include "platform/registry/registry_text.h"
#include "platform/sdk/hresult.h"
#include "platform/win32/file_text.h"
#include "platform/win32/mutex.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr mode_t kNewFileMode = 0644;
constexpr const char* kLockSuffix = ".lock";
// mkostemp needs the six X characters at the very end of the name and overwrites them.
constexpr const char* kTemporarySuffix = ".XXXXXX";
// As many links as the system follows before it gives up (ELOOP).
constexpr int kMaxSymlinkHops = 40;

// Owns one descriptor, with -1 meaning none. Copying is deleted because two owners would close the
// same number twice, and the second close could hit an unrelated file.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { Close(); }

    int Get() const { return fd; }
    bool Valid() const { return fd >= 0; }
    void Reset(int newFd) {
        Close();
        fd = newFd;
    }
    // False with errno set when closing reports an error (for written files).
    bool Close() {
        const int old = fd;
        // Cleared before closing, so the destructor does not try again after an explicit Close,
        // even a failed one.
        fd = -1;
        return old < 0 || ::close(old) == 0;
    }

private:
    int fd = -1;
};

// One line on stderr, skipped when it repeats the previous one, so that a broken file
// does not flood the output of a program that retries.
void Report(const fs::path& file, std::size_t line, const std::string& reason) {
    static Mutex reportLock;
    static std::string lastMessage GUARDED_BY(reportLock);
    std::string message = "registry: " + file.string();
    if (line > 0) {
        message += ":" + std::to_string(line);
    }
    message += ": " + reason + "\n";
    const MutexLock hold(reportLock);
    // Only the last message is remembered: A, A, B, A prints A, B, A.
    if (message == lastMessage) {
        return;
    }
    lastMessage = message;
    std::fputs(message.c_str(), stderr);
}

LONG ErrorFromErrno(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_REGISTRY_IO_FAILED;
    }
}

LONG ReportErrno(const fs::path& file, const char* action, int error) {
    Report(file, 0, std::string(action) + ": " + std::strerror(error));
    return ErrorFromErrno(error);
}

fs::path HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != 0) {
        return home;
    }
    // getpwuid_r places the strings of `entry` in this buffer, so it must live until pw_dir has
    // been copied into the returned path.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

// The file to work on: absolute, and the file a symbolic link leads to (also one that does
// not exist yet), so that the replacement lands there and the link stays.
bool ResolvedRegistryPath(fs::path& path) {
    path = RegistryFilePath();
    if (path.empty()) {
        return false;
    }
    std::error_code error;
    path = fs::absolute(path, error);
    if (error) {
        return false;
    }
    // Hops count the links already followed: 40 are accepted, and a 41st fails, which also ends a
    // cycle of links.
    for (int hops = 0; fs::symlink_status(path, error).type() == fs::file_type::symlink; ++hops) {
        const fs::path target = fs::read_symlink(path, error);
        if (error || hops == kMaxSymlinkHops) {
            return false;
        }
        // A relative target counts from the link's own directory: /home/u/x.reg leading to
        // ../v/y.reg becomes /home/v/y.reg.
        path = (target.is_absolute() ? target : path.parent_path() / target).lexically_normal();
    }
    return true; // anything else, a missing file included, is used as it is
}

int RetryOnInterrupt(int (*call)(int, int), int fd, int argument) {
    int result = 0;
    do {
        result = call(fd, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

// Asks about the open descriptor rather than the path, so the answer holds for the very file that
// gets locked.
bool IsRegularFile(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

enum class LockMode { Shared, Exclusive };

// Holds the store's lock in `lock`. A shared lock that cannot be had because the lock file
// cannot be made leaves `lock` empty and succeeds.
LONG TakeLock(const fs::path& registry, LockMode mode, FileDescriptor& lock) {
    // The lock needs a file of its own. Each update renames a new file over the registry, and a
    // lock on the replaced one would no longer hold back anyone opening the new one. Since links
    // are already resolved, users of a link and of its target meet at the same lock file.
    const fs::path lockPath = registry.string() + kLockSuffix;
    // O_NONBLOCK: opening something that is not a file (a FIFO) must not hang.
    lock.Reset(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, kNewFileMode));
    if (!lock.Valid()) {
        const int error = errno;
        // Reading without the lock still sees one complete file, because writers replace it by
        // rename. A writer gets no such exception, as two unlocked updates could lose one
        // another's changes.
        if (mode == LockMode::Shared &&
            (error == EACCES || error == EROFS || error == ENOENT || error == EPERM)) {
            return ERROR_SUCCESS;
        }
        return ReportErrno(lockPath, "cannot open the lock file", error);
    }
    if (!IsRegularFile(lock.Get())) {
        Report(lockPath, 0, "the lock file is not a regular file");
        return ERROR_REGISTRY_IO_FAILED;
    }
    const int operation = mode == LockMode::Shared ? LOCK_SH : LOCK_EX;
    // Waits until the lock is free. flock ties the lock to this particular open, so it also
    // separates threads of one process, and closing the descriptor releases it.
    if (RetryOnInterrupt(::flock, lock.Get(), operation) != 0) {
        return ReportErrno(lockPath, "cannot lock", errno);
    }
    return ERROR_SUCCESS;
}

struct StoredFile {
    bool exists = false;
    mode_t mode = kNewFileMode;
    std::string text;
};

LONG ReadStoredFile(const fs::path& path, StoredFile& stored) {
    FileText file;
    switch (ReadFileText(path, kMaxRegistryFileSize, file)) {
    case FileTextStatus::Read:
        stored.exists = true;
        stored.mode = static_cast<mode_t>(file.mode);
        stored.text = std::move(file.text);
        return ERROR_SUCCESS;
    // Not an error: `stored` keeps its defaults, so the text is empty and a first write uses mode
    // 0644.
    case FileTextStatus::Missing:
        return ERROR_SUCCESS;
    case FileTextStatus::NotRegular:
        Report(path, 0, "not a regular file");
        return ERROR_BADDB;
    case FileTextStatus::TooLarge:
        Report(path, 0, "larger than the registry's limit");
        return ERROR_BADDB;
    case FileTextStatus::Failed:
        break;
    }
    return ReportErrno(path, "cannot read", file.error);
}

LONG LoadTree(const fs::path& path, StoredFile& file, RegistryTree& tree) {
    const LONG result = ReadStoredFile(path, file);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    RegistryParseError error;
    if (!ParseRegistryText(file.text, tree, error)) {
        Report(path, error.line, error.reason);
        return ERROR_BADDB;
    }
    return ERROR_SUCCESS;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) { // each pass writes at least one byte or fails
        // write may take only part of the data: if 4096 of 10000 bytes go out, the next pass
        // starts at offset 4096 with 5904 left.
        const ssize_t put = ::write(fd, text.data() + written, text.size() - written);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(put);
    }
    return true;
}

// Flushing the directory makes the new name itself last through a crash; the earlier fsync covered
// only the file's contents.
void SyncDirectory(const fs::path& directory) {
    FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Valid()) {
        ::fsync(fd.Get()); // best effort: the rename itself has happened
    }
}

// A temporary file beside `path`, flushed, then renamed over it.
LONG ReplaceFile(const fs::path& path, const std::string& text, mode_t mode) {
    // Placed in the same directory because rename cannot cross file systems.
    std::string name = path.string() + kTemporarySuffix;
    FileDescriptor fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd.Valid()) {
        return ReportErrno(path, "cannot create a temporary file", errno);
    }
    // The order matters, and the first failure stops the chain with the old file still in place.
    // mkostemp creates the file with mode 0600, so the wanted mode is set explicitly. Data is
    // flushed and the close checked before the rename, so the registry's name does not come to
    // point at half-written contents.
    const bool written = WriteAll(fd.Get(), text) && ::fchmod(fd.Get(), mode) == 0 &&
                         ::fsync(fd.Get()) == 0 && fd.Close() &&
                         ::rename(name.c_str(), path.c_str()) == 0;
    if (!written) {
        // Saved first, since unlink may change errno.
        const int error = errno;
        ::unlink(name.c_str());
        return ReportErrno(path, "cannot write", error);
    }
    SyncDirectory(path.parent_path());
    return ERROR_SUCCESS;
}

// Turns memory exhaustion and oversized strings into an error code. By then unwinding has
// destroyed the body's locals, so the lock is released; other exceptions pass through.
template <typename Body>
LONG Guarded(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (const std::length_error&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace

// The first variable names the file itself and may be relative, as the path is made absolute
// later. XDG_CONFIG_HOME counts only when absolute; otherwise .config below the home directory is
// used. An empty result means no location was found, which callers report as ERROR_PATH_NOT_FOUND.
fs::path RegistryFilePath() {
    if (const char* named = std::getenv("VT_REGISTRY_FILE"); named != nullptr && named[0] != 0) {
        return named;
    }
    fs::path base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME");
        config != nullptr && config[0] == '/') {
        base = config;
    } else if (const fs::path home = HomeDirectory(); !home.empty()) {
        base = home / ".config";
    } else {
        return {};
    }
    return base / "vtflv" / "registry.reg";
}

LONG ReadRegistry(const std::function<LONG(const RegistryTree&)>& read) {
    return Guarded([&]() -> LONG {
        fs::path path;
        if (!ResolvedRegistryPath(path)) {
            return ERROR_PATH_NOT_FOUND;
        }
        FileDescriptor lock;
        LONG result = TakeLock(path, LockMode::Shared, lock);
        if (result != ERROR_SUCCESS) {
            return result;
        }
        StoredFile file;
        RegistryTree tree;
        result = LoadTree(path, file, tree);
        // `read` runs with the shared lock held, so it must not call UpdateRegistry: the exclusive
        // lock would wait for this one forever. The tree is gone after the return, so keep no
        // references into it.
        return result == ERROR_SUCCESS ? read(tree) : result;
    });
}

LONG UpdateRegistry(const std::function<LONG(RegistryTree&, bool& changed)>& change) {
    return Guarded([&]() -> LONG {
        fs::path path;
        if (!ResolvedRegistryPath(path)) {
            return ERROR_PATH_NOT_FOUND;
        }
        std::error_code error;
        // Must come before locking, because the lock file is created in this directory.
        fs::create_directories(path.parent_path(), error);
        if (error) {
            return ReportErrno(path.parent_path(), "cannot create the directory", error.value());
        }
        FileDescriptor lock;
        LONG result = TakeLock(path, LockMode::Exclusive, lock);
        if (result != ERROR_SUCCESS) {
            return result;
        }
        StoredFile file;
        RegistryTree tree;
        result = LoadTree(path, file, tree);
        if (result != ERROR_SUCCESS) {
            return result;
        }
        // The callback must set this for anything to be saved. If it fails or leaves it false, its
        // edits vanish with the local tree and the file is not touched.
        bool changed = false;
        result = change(tree, changed);
        if (result != ERROR_SUCCESS || !changed) {
            return result;
        }
        std::string text;
        // The same limit applies when reading, so a larger file would be refused by every later
        // call.
        if (!FormatRegistryText(tree, kMaxRegistryFileSize, text)) {
            Report(path, 0, "the change would make the file larger than the registry's limit");
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        // Passes on the mode found when loading, so a replacement keeps the file's permissions.
        // `lock` is still in scope here and is released only after the rename.
        return ReplaceFile(path, text, file.mode);
    });
}
