// OutputFile: a file that appears under its name only once it is complete. It is written
// as a temporary file beside its final place and renamed at Commit; one that is never
// committed is removed, so a failure leaves nothing half-written behind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file for `finalPath` (a new name, never an existing file);
    // false with the reason.
    [[nodiscard]] bool Create(const std::filesystem::path& finalPath, std::string& reason);
    // False once any write has failed (later writes are not attempted).
    [[nodiscard]] bool Write(std::span<const std::uint8_t> bytes);
    // Overwrites bytes written before (a header completed at the end).
    [[nodiscard]] bool WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    std::uint64_t Size() const { return size; }
    // Closes the file and renames it to its final name; false with the reason.
    [[nodiscard]] bool Commit(std::string& reason);
    // Removes what Commit made: an all-or-nothing extraction takes back the files it
    // committed when a later one fails.
    void Revoke();
    const std::filesystem::path& FinalPath() const { return finalPath; }

private:
    void CloseFile();

    std::filesystem::path finalPath;
    std::filesystem::path temporaryPath;
    std::FILE* file = nullptr;
    std::uint64_t size = 0;
    bool failed = false;
    int failure = 0; // errno of the first failed write
    bool committed = false;
};
