// The INI reads over a file holding the input: the section list, each section's key list,
// every key through the string and integer reads in both character forms, and the module's
// own keys, with a full buffer and with a small one whose size the input's length chooses.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_targets.h"

#include "platform/win32/ini.h"
#include "platform/win32/utf_convert.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

constexpr DWORD kFullBuffer = 260;
constexpr std::size_t kMaxNamesRead = 8;
constexpr const char* kModuleKeys[] = {"Name", "Guid", "AMFILTER", "Merit"};

// One file per process, rewritten for every input and removed at exit.
class IniFile {
public:
    IniFile()
        : path(std::filesystem::temp_directory_path() /
               ("vt_fuzz_ini_" + std::to_string(::getpid()) + ".ini")),
          narrow(path.string()) {
        Utf8ToWide(narrow, wide, UtfErrors::Replace);
    }
    ~IniFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    void Write(const std::uint8_t* data, std::size_t size) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    const std::filesystem::path path;
    const std::string narrow;
    std::u16string wide;
};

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

void ReadKey(const IniFile& file, const std::string& section, const std::string& key,
             DWORD smallSize) {
    for (const DWORD size : {kFullBuffer, smallSize}) {
        std::vector<char> narrow(size, 1);
        CheckString(narrow, GetPrivateProfileStringA(section.c_str(), key.c_str(), " default ",
                                                     narrow.data(), size, file.narrow.c_str()));
        std::u16string wideSection;
        std::u16string wideKey;
        Utf8ToWide(section, wideSection, UtfErrors::Replace);
        Utf8ToWide(key, wideKey, UtfErrors::Replace);
        std::vector<WCHAR> wide(size, 1);
        CheckString(wide, GetPrivateProfileStringW(wideSection.c_str(), wideKey.c_str(), nullptr,
                                                   wide.data(), size, file.wide.c_str()));
    }
    GetPrivateProfileIntA(section.c_str(), key.c_str(), -1, file.narrow.c_str());
}

} // namespace

int FuzzIni(const std::uint8_t* data, std::size_t size) {
    static IniFile file;
    file.Write(data, size);
    const DWORD smallSize = 1 + static_cast<DWORD>(size % 16);

    std::vector<char> list(kFullBuffer, 1);
    const std::vector<std::string> sections =
        Names(list, GetPrivateProfileStringA(nullptr, nullptr, nullptr, list.data(), kFullBuffer,
                                             file.narrow.c_str()));
    std::vector<char> cut(smallSize, 1);
    Names(cut, GetPrivateProfileStringA(nullptr, nullptr, nullptr, cut.data(), smallSize,
                                        file.narrow.c_str()));
    for (const std::string& section : sections) {
        std::fill(list.begin(), list.end(), 1);
        const std::vector<std::string> keys =
            Names(list, GetPrivateProfileStringA(section.c_str(), nullptr, nullptr, list.data(),
                                                 kFullBuffer, file.narrow.c_str()));
        for (const std::string& key : keys) {
            ReadKey(file, section, key, smallSize);
        }
    }
    for (const char* key : kModuleKeys) {
        ReadKey(file, "Filter", key, smallSize);
    }
    GetPrivateProfileIntW(u"Filter", u"Merit", 0x00800001, file.wide.c_str());
    return 0;
}
