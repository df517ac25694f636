// The INI reads over the input as a file's bytes (the reads of ini_text.h, which follow the
// file reads' rules without writing a file per input): the section list, each section's key
// list, every key through the string and integer reads in both character forms, and the
// module's own keys, with a full buffer and with a small one whose size the input's length
// chooses.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_targets.h"

#include "platform/win32/ini_text.h"
#include "platform/win32/utf_convert.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr DWORD kFullBuffer = 260;
constexpr std::size_t kMaxNamesRead = 8;
constexpr const char* kModuleKeys[] = {"Name", "Guid", "AMFILTER", "Merit"};

template <typename Char>
void CheckString(const std::vector<Char>& buffer, DWORD copied) {
    FuzzCheck(copied < buffer.size(), "a string read fits its buffer");
    FuzzCheck(buffer[copied] == 0, "a string read is terminated");
}

// The names of a list read: each terminated, the list ended by one more null.
std::vector<std::string> Names(const std::vector<char>& buffer, DWORD copied) {
    FuzzCheck(copied < buffer.size(), "a list read fits its buffer");
    FuzzCheck(buffer[copied] == 0, "a list read is terminated");
    std::vector<std::string> names;
    for (std::size_t at = 0; at < copied && names.size() < kMaxNamesRead;) {
        const std::string name(buffer.data() + at);
        at += name.size() + 1;
        names.push_back(name);
    }
    return names;
}

void ReadKey(std::string_view file, const std::string& section, const std::string& key,
             DWORD smallSize) {
    for (const DWORD size : {kFullBuffer, smallSize}) {
        std::vector<char> narrow(size, 1);
        CheckString(narrow, GetProfileStringFromTextA(file, section.c_str(), key.c_str(),
                                                      " default ", narrow.data(), size));
        std::u16string wideSection;
        std::u16string wideKey;
        Utf8ToWide(section, wideSection, UtfErrors::Replace);
        Utf8ToWide(key, wideKey, UtfErrors::Replace);
        std::vector<WCHAR> wide(size, 1);
        CheckString(wide, GetProfileStringFromTextW(file, wideSection.c_str(), wideKey.c_str(),
                                                    nullptr, wide.data(), size));
    }
    GetProfileIntFromTextA(file, section.c_str(), key.c_str(), -1);
}

} // namespace

int FuzzIni(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const DWORD smallSize = 1 + static_cast<DWORD>(size % 16);

    std::vector<char> list(kFullBuffer, 1);
    const std::vector<std::string> sections = Names(
        list, GetProfileStringFromTextA(file, nullptr, nullptr, nullptr, list.data(), kFullBuffer));
    std::vector<char> cut(smallSize, 1);
    Names(cut, GetProfileStringFromTextA(file, nullptr, nullptr, nullptr, cut.data(), smallSize));
    for (const std::string& section : sections) {
        std::fill(list.begin(), list.end(), 1);
        const std::vector<std::string> keys =
            Names(list, GetProfileStringFromTextA(file, section.c_str(), nullptr, nullptr,
                                                  list.data(), kFullBuffer));
        for (const std::string& key : keys) {
            ReadKey(file, section, key, smallSize);
        }
    }
    for (const char* key : kModuleKeys) {
        ReadKey(file, "Filter", key, smallSize);
    }
    GetProfileIntFromTextW(file, u"Filter", u"Merit", 0x00800001);
    return 0;
}
