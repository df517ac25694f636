/*
 * Keeps an output under a temporary name until it is whole. Create opens it, Write appends,
 * WriteAt patches bytes already there, and Commit closes and renames it, which Revoke can undo.
 * The first failed write sets `failed`, after which Write and WriteAt refuse and Commit reports
 * the stored errno. The destructor removes a temporary file that was not committed.
 */
#include "tools/extract/output_file.h"

#include <cerrno>
#include <cstring>

namespace {

// Attempts at a temporary name that no other file has.
constexpr int kNameAttempts = 100;

std::string SystemReason(int error) {
    return std::strerror(error);
}

// "x": made here, never an existing file (C11 exclusive mode).
std::FILE* CreateNew(const std::filesystem::path& path) {
#ifdef _WIN32
    return _wfopen(path.c_str(), L"wbx");
#else
    return std::fopen(path.c_str(), "wbx");
#endif
}

// A 64-bit offset on every platform: `long` is 32 bits on Windows, where headers of outputs
// beyond 2 GiB would otherwise be written at a wrapped position.
int SeekTo(std::FILE* file, std::uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET);
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET);
#endif
}

} // namespace

OutputFile::~OutputFile() {
    // Closed first, since Windows does not delete a file that is still open here.
    CloseFile();
    if (!committed && !temporaryPath.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporaryPath, ignored);
    }
}

void OutputFile::CloseFile() {
    if (file) {
        // fclose writes out what is still buffered, so its failure counts as a failed write.
        if (std::fclose(file) != 0) {
            failed = true;
        }
        file = nullptr;
    }
}

bool OutputFile::Create(const std::filesystem::path& path, std::string& reason) {
    finalPath = path;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        // A hidden name beside the final one, so that the rename stays in one directory.
        std::filesystem::path name = ".";
        // `+=` joins without a separator: "a.ogg" becomes ".a.ogg.partial0".
        name += path.filename();
        name += ".partial" + std::to_string(attempt);
        const std::filesystem::path candidate = path.parent_path() / name;
        file = CreateNew(candidate);
        if (file) {
            // Set only once the file has been made, so the destructor cannot remove one that was
            // there before.
            temporaryPath = candidate;
            return true;
        }
        // Only a taken name is worth another number.
        if (errno != EEXIST) {
            reason = "cannot write in this directory (" + SystemReason(errno) + ")";
            return false;
        }
    }
    reason = "cannot write in this directory (no free temporary name)";
    return false;
}

bool OutputFile::Write(std::span<const std::uint8_t> bytes) {
    if (failed || !file) {
        return false;
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        failed = true;
        failure = errno;
        return false;
    }
    size += bytes.size();
    return true;
}

bool OutputFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    // With 32 bytes written, 13 bytes at offset 20 are refused, since this call may not extend the
    // file. Such a refusal does not set `failed`.
    if (failed || !file || offset + bytes.size() > size) {
        return false;
    }
    // The position has to return to the end, or the next Write would land in the middle.
    const bool written = SeekTo(file, offset) == 0 &&
                         std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() &&
                         std::fseek(file, 0, SEEK_END) == 0;
    if (!written) {
        failed = true;
        failure = errno;
    }
    return written;
}

bool OutputFile::Commit(std::string& reason) {
    // Flushed apart from the close so that errno can be kept; CloseFile records only that it
    // failed, and EIO then serves as the reason.
    if (file && std::fflush(file) != 0 && !failed) {
        failed = true;
        failure = errno;
    }
    CloseFile();
    if (failed) {
        reason = "cannot be written (" + SystemReason(failure != 0 ? failure : EIO) + ")";
        return false;
    }
    std::error_code error;
    std::filesystem::rename(temporaryPath, finalPath, error);
    if (error) {
        reason = "cannot be written (" + error.message() + ")";
        return false;
    }
    committed = true;
    return true;
}

void OutputFile::Revoke() {
    if (!committed) {
        return;
    }
    std::error_code ignored;
    std::filesystem::remove(finalPath, ignored);
    committed = false;
    // `committed` is false again, so a path left here would make the destructor try to remove it.
    temporaryPath.clear();
}
