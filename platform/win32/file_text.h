// Reading a whole regular file as text, bounded: a path that names anything but a regular
// file (a directory, a FIFO, a device) is refused without blocking, and so is a file
// larger than the caller's limit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

enum class FileTextStatus { Read, Missing, NotRegular, TooLarge, Failed };

struct FileText {
    std::string text;
    unsigned mode = 0; // the file's permission bits
    int error = 0;     // errno for Failed
};

FileTextStatus ReadFileText(const std::filesystem::path& path, std::uintmax_t limit,
                            FileText& file);
