// The framework's file-type recognition: the byte-stream types registered under
// HKEY_CLASSES_ROOT\Media Type\{MEDIATYPE_Stream}\{subtype}, each with check-bytes values
// "0", "1", ... (any of which may match) and the "Source Filter" that reads such files.
#pragma once

#include "platform/sdk/guid.h"

#include <filesystem>
#include <string>

struct FileTypeMatch {
    GUID majorType{};
    GUID subtype{};
    CLSID sourceFilter{};
    std::string checkBytes; // the string that matched
};

enum class FileTypeLookup {
    kFound,
    kNothingRegistered, // no byte-stream type is registered at all
    kNoMatch,           // types are registered, none matches the file
    kUnreadable,        // the registry cannot be read
};

[[nodiscard]] FileTypeLookup FindFileType(const std::filesystem::path& file, FileTypeMatch& match);
