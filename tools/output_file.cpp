/*
 * Writes a file under a temporary name beside its destination and renames it only once everything
 * has reached the system, so a half-written result never appears under the final name. Create
 * comes first, then the writes, then Commit; an object destroyed without a successful Commit
 * deletes its temporary file. The first write error is remembered, makes later writes return false
 * and surfaces in Commit.
 */
#include "tools/output_file.h"

#include <cerrno>
#include <cstring>

namespace {

// Attempts at a temporary name that no other file has.
constexpr int kNameAttempts = 100;

std::string SystemReason(int error) {
    return std::strerror(error);
}

} // namespace

// Closes before removing, because Windows does not delete a file that is still open this way.
OutputFile::~OutputFile() {
    CloseFile();
    if (!committed && !temporaryPath.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporaryPath, ignored);
    }
}

void OutputFile::CloseFile() {
    if (file) {
        // fclose writes out what is still buffered, so a full disk may show only here.
        if (std::fclose(file) != 0)
            failed = true;
        file = nullptr;
    }
}

bool OutputFile::Create(const std::filesystem::path& path, std::string& reason) {
    finalPath = path;
    const std::filesystem::path directory = path.parent_path();
    const std::string name = path.filename().string();
    // For "a.aac" the names tried are ".a.aac.partial0", ".a.aac.partial1" and so on. Only a name
    // already taken leads to another attempt; other errors would repeat for each name.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::filesystem::path candidate =
            directory / ("." + name + ".partial" + std::to_string(attempt));
        // "x": created here, never an existing file (C11 exclusive mode).
        file = std::fopen(candidate.string().c_str(), "wbx");
        if (file) {
            temporaryPath = candidate;
            return true;
        }
        if (errno != EEXIST) {
            reason = "cannot write in this directory (" + SystemReason(errno) + ")";
            return false;
        }
    }
    reason = "cannot write in this directory (no free temporary name)";
    return false;
}

bool OutputFile::Write(std::span<const std::uint8_t> bytes) {
    if (failed || !file)
        return false;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        failed = true;
        failure = errno;
        return false;
    }
    size += bytes.size();
    return true;
}

bool OutputFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    // Only bytes already written can be replaced: with size 10, four bytes fit at offset 6 but not
    // at 7. Such a refusal does not mark the file as failed.
    if (failed || !file || offset + bytes.size() > size)
        return false;
    // The last seek returns to the end, so that the next Write appends again; size stays as it
    // was.
    const bool written = std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
                         std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() &&
                         std::fseek(file, 0, SEEK_END) == 0;
    if (!written) {
        failed = true;
        failure = errno;
    }
    return written;
}

bool OutputFile::Commit(std::string& reason) {
    // Flushed separately from the close so that errno can be kept for the reason. A failure
    // noticed only by fclose leaves none, and EIO is reported instead.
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
    if (!committed)
        return;
    std::error_code ignored;
    std::filesystem::remove(finalPath, ignored);
    committed = false;
    // The temporary name went away with the rename; clearing it leaves the destructor nothing to
    // remove.
    temporaryPath.clear();
}
