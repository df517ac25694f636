/*
 * Finds the registered byte-stream type whose check bytes match a file, and the source filter to
 * read it with. FindFileType goes through the subtype keys in the order the registry lists them
 * and takes the first usable one. For each, MatchesAnyValue tries the numbered strings, and these
 * read the file through the function FileBytes returns.
 */
#include "tools/render/registered_file_types.h"

#include "platform/sdk/media_guids.h"
#include "tools/cli/wide_text.h"
#include "tools/render/check_bytes.h"
#include "tools/render/registry_reader.h"

#include <fstream>

namespace {

// The values "0", "1", ... are read until one is missing, and no further than this.
constexpr int kMaxCheckValues = 1000;

std::optional<GUID> ParseGuid(const std::string& text) {
    GUID guid{};
    if (FAILED(CLSIDFromString(ToWide(text).c_str(), &guid))) {
        return std::nullopt;
    }
    return guid;
}

// The path is captured by value, so the reader can outlive the argument. Each call opens the file
// anew and keeps no position between calls.
ByteReader FileBytes(const std::filesystem::path& file) {
    return [file](std::int64_t offset,
                  std::uint32_t count) -> std::optional<std::vector<std::uint8_t>> {
        std::ifstream in(file, std::ios::binary);
        std::error_code error;
        const auto size = static_cast<std::int64_t>(std::filesystem::file_size(file, error));
        if (!in || error) {
            return std::nullopt;
        }
        // In a file of 100 bytes, offset -4 starts at 96, and a count of 4 just fits, as 100 - 96
        // = 4. An offset of -101 gives -1 and is refused. Subtracting from size avoids the
        // overflow that start + count could have.
        const std::int64_t start = offset < 0 ? size + offset : offset;
        if (start < 0 || start > size || size - start < count) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> bytes(count);
        in.seekg(start);
        if (!in.read(reinterpret_cast<char*>(bytes.data()), count)) {
            return std::nullopt;
        }
        return bytes;
    };
}

bool MatchesAnyValue(const HostRegistryKey& key, const ByteReader& read, std::string& matched) {
    for (int i = 0; i < kMaxCheckValues; ++i) {
        const std::optional<std::string> text = key.String(std::to_string(i));
        // A gap ends the list: with "0" and "2" present, "2" is never read. A value that String
        // refuses, such as one of another type, counts as a gap too.
        if (!text) {
            return false;
        }
        const auto terms = ParseCheckBytes(*text);
        // A malformed string is passed over and the next number is tried.
        if (terms && MatchesCheckBytes(*terms, read)) {
            matched = *text;
            return true;
        }
    }
    return false;
}

} // namespace

// The result in match is complete only with kFound; checkBytes may already be set by a type that
// was then passed over.
FileTypeLookup FindFileType(const std::filesystem::path& file, FileTypeMatch& match) {
    const std::string streamKey = "Media Type\\" + GuidToText(MEDIATYPE_Stream);
    LSTATUS status = ERROR_SUCCESS;
    const std::optional<HostRegistryKey> types = HostRegistryKey::Open(streamKey, &status);
    // A missing key just means that nothing is registered, and falls through to the empty list
    // below. Other errors are reported apart from that.
    if (!types && status != ERROR_FILE_NOT_FOUND) {
        return FileTypeLookup::kUnreadable;
    }
    const std::vector<std::string> subtypes =
        types ? types->SubKeyNames() : std::vector<std::string>{};
    if (subtypes.empty()) {
        return FileTypeLookup::kNothingRegistered;
    }
    const ByteReader read = FileBytes(file);
    for (const std::string& name : subtypes) {
        const std::optional<GUID> subtype = ParseGuid(name);
        const std::optional<HostRegistryKey> key = HostRegistryKey::Open(streamKey + "\\" + name);
        // A sub-key whose name is not a GUID, or that cannot be opened, is skipped, so one bad
        // registration does not hide the others.
        if (!subtype || !key || !MatchesAnyValue(*key, read, match.checkBytes)) {
            continue;
        }
        // Without a named source the framework reads the file with its own file source.
        const std::optional<std::string> source = key->String("Source Filter");
        const std::optional<GUID> sourceClsid = source ? ParseGuid(*source) : CLSID_AsyncReader;
        // A source that is named but is not a class identifier does not fall back to the default
        // reader; the search goes on with the next type.
        if (!sourceClsid) {
            continue;
        }
        match.majorType = MEDIATYPE_Stream;
        match.subtype = *subtype;
        match.sourceFilter = *sourceClsid;
        return FileTypeLookup::kFound;
    }
    return FileTypeLookup::kNoMatch;
}
