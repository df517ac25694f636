// INI reads: strings, section and key lists, integers, wide reads and UTF-16 files; the reads
// of a file's bytes in memory agree with the reads of the file.
#include "platform/win32/ini.h"
#include "platform/win32/ini_text.h"

#include "platform/win32/utf_convert.h"
#include "tests/platform/registry/temporary_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shared input for most of the tests, with one key for each parsing rule. A line stands before any
// section, Dup occurs twice, and [filter] repeats [Filter] in another case, so that lookups must
// show which one they take. Changing a line also changes the expected lists and lengths below.
const char* const kIniText = "; a comment line\r\n"
                             "ignored=before any section\r\n"
                             "[Filter]\r\n"
                             "  Name = My Splitter  \r\n"
                             "Quoted=\"  spaced  \"\r\n"
                             "Single='x'\r\n"
                             "Mismatched=\"abc'\r\n"
                             "Inline=value ; not a comment\r\n"
                             "NoValue\r\n"
                             "Empty=\r\n"
                             "Guid=01234567-89AB-CDEF-0123-456789ABCDEF\r\n"
                             "Dup=first\r\n"
                             "Dup=second\r\n"
                             "Wide=\xE6\x97\xA5\xE6\x9C\xAC\r\n"
                             "Int=42\r\n"
                             "Merit=2097152\r\n"
                             "Negative=-1\r\n"
                             "Hex=0x10\r\n"
                             "UpperHex=0X10\r\n"
                             "Binary=0b101\r\n"
                             "Digits=42abc\r\n"
                             "Letters=abc\r\n"
                             "Wraps=4294967297\r\n"
                             "QuotedInt=\"12\"\r\n"
                             "[filter]\r\n"
                             "Later=only the first section of a name is searched\r\n"
                             "[Other]\r\n"
                             "Key=other\r\n";

// Gives each test a directory and INI file of its own, so a test may overwrite the file without
// touching another's input.
class IniTest : public ::testing::Test {
protected:
    // Runs after the members are initialised, so the path is ready when the text is written.
    IniTest() { WriteWholeFile(file, kIniText); }

    // Must stay declared before `file`, whose initialiser reads the directory's path. Members are
    // initialised in the order of declaration.
    TemporaryDirectory directory;
    const std::string file = (directory.Path() / "VTFLVSplitter.ini").string();
};

// One string read and its result. The length of `expected` is also the count the call must return.
struct StringCase {
    const char* section;
    const char* key;
    const char* defaultValue;
    // Counts the terminator too: a size of 5 leaves room for "My S", and a size of 1 for nothing
    // but the terminator.
    DWORD size;
    std::string expected;
};

TEST_F(IniTest, StringsFollowTheSystemRules) {
    // Names match without regard to case or outer blanks. A matching pair of quotes is removed and
    // the blanks inside it are kept, while an unmatched pair stays. A key without '=' counts as
    // missing and gives the default, but "Empty=" is a real, empty value. Defaults lose their
    // trailing blanks and are cut to size like values.
    const StringCase cases[] = {
        {"Filter", "Name", "d", 260, "My Splitter"},
        {"FILTER", "name", "d", 260, "My Splitter"},
        {" Filter ", " Name ", "d", 260, "My Splitter"},
        {"Filter", "Quoted", "d", 260, "  spaced  "},
        {"Filter", "Single", "d", 260, "x"},
        {"Filter", "Mismatched", "d", 260, "\"abc'"},
        {"Filter", "Inline", "d", 260, "value ; not a comment"},
        {"Filter", "NoValue", "default", 260, "default"},
        {"Filter", "Empty", "default", 260, ""},
        {"Filter", "Dup", "d", 260, "first"},
        {"Filter", "Later", "default", 260, "default"},
        {"Filter", "ignored", "default", 260, "default"},
        {"Filter", "Missing", "with blanks   ", 260, "with blanks"},
        {"Filter", "Missing", nullptr, 260, ""},
        {"Missing", "Name", "default", 260, "default"},
        {"Other", "Key", "d", 260, "other"},
        {"Filter", "Name", "d", 5, "My S"},
        {"Filter", "Name", "d", 1, ""},
        {"Filter", "Missing", "long default", 5, "long"},
    };
    for (const StringCase& each : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << &each - &cases[0]);
        // Filled with '#' so that a call which writes nothing cannot pass for one that gives an
        // empty string.
        std::vector<char> buffer(each.size, '#');
        const DWORD copied = GetPrivateProfileStringA(each.section, each.key, each.defaultValue,
                                                      buffer.data(), each.size, file.c_str());
        EXPECT_EQ(std::string(buffer.data()), each.expected) << each.section << "/" << each.key;
        EXPECT_EQ(copied, each.expected.size()) << "characters copied, terminator excluded";
    }
}

TEST_F(IniTest, NullNamesListSectionsOrKeys) {
    char buffer[64];
    // The names take 7, 7 and 6 bytes with their terminators, and one more zero ends the list: 21
    // in all. The length is given because the constructor would otherwise stop at the first zero.
    const std::string sections("Filter\0filter\0Other\0\0", 21);
    // With a null section the key is ignored, so "Name" makes no difference. The result leaves out
    // only the final zero of the list. Both spellings of the repeated section are listed.
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, "Name", "d", buffer, 64, file.c_str()), 20u);
    EXPECT_EQ(std::string(buffer, 21), sections);
    // A list that does not fit still ends in two zeros, so 10 bytes hold 8 of text: "Filter", its
    // zero and the "f" of the next name.
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "d", buffer, 10, file.c_str()), 8u)
        << "cut short: size - 2";
    EXPECT_EQ(std::string(buffer, 10), std::string("Filter\0f\0\0", 10));
    // Listing keys finds the section in any case. "Key" and its own terminator count 4, without
    // the closing zero.
    EXPECT_EQ(GetPrivateProfileStringA("other", nullptr, "d", buffer, 64, file.c_str()), 4u);
    EXPECT_EQ(std::string(buffer, 5), std::string("Key\0\0", 5));
    // A missing section gives the default as an ordinary string of 7 characters, not as a list.
    EXPECT_EQ(GetPrivateProfileStringA("Missing", nullptr, "default", buffer, 64, file.c_str()),
              7u);
    EXPECT_EQ(std::string(buffer), "default");
}

TEST_F(IniTest, IntegersAreReadAsTheSystemReadsThem) {
    // The default 0x00800001 differs from every parsed value, which separates two outcomes: text
    // without leading digits reads as 0, while an empty or absent value gives the default. Values
    // are kept modulo 2^32, so 4294967297 becomes 1 and -1 becomes 0xFFFFFFFF. Reading stops at
    // the first character that is no digit, as in "42abc".
    const struct {
        const char* key;
        UINT expected;
    } cases[] = {
        {"Int", 42},
        {"Merit", 0x00200000},
        {"Negative", 0xFFFFFFFFu},
        {"Hex", 16},
        {"UpperHex", 0}, // the prefix is lower case only: "0" then 'X' stops
        {"Binary", 5},
        {"Digits", 42},
        {"Letters", 0},
        {"Wraps", 1},
        {"QuotedInt", 12},
        {"Empty", 0x00800001},
        {"NoValue", 0x00800001},
        {"Missing", 0x00800001},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(::testing::Message() << each.key);
        EXPECT_EQ(GetPrivateProfileIntA("Filter", each.key, 0x00800001, file.c_str()),
                  each.expected)
            << each.key;
    }
}

TEST_F(IniTest, WideReadsCountUtf16Units) {
    WCHAR guid[39];
    // The path is widened byte by byte, which is right only while the temporary path is ASCII.
    EXPECT_EQ(GetPrivateProfileStringW(u"Filter", u"Guid", u"", guid, 39,
                                       std::u16string(file.begin(), file.end()).c_str()),
              36u);
    EXPECT_EQ(std::u16string(guid), u"01234567-89AB-CDEF-0123-456789ABCDEF");
    WCHAR wide[8];
    // The value is stored as six bytes of UTF-8 but counted here as two UTF-16 units. The narrow
    // read below returns 6 for the same key.
    EXPECT_EQ(GetPrivateProfileStringW(u"filter", u"wide", u"", wide, 8,
                                       std::u16string(file.begin(), file.end()).c_str()),
              2u);
    EXPECT_EQ(std::u16string(wide), u"\u65E5\u672C");
    char narrow[8];
    EXPECT_EQ(GetPrivateProfileStringA("Filter", "Wide", "", narrow, 8, file.c_str()), 6u)
        << "the A form counts bytes of UTF-8";
}

TEST_F(IniTest, AUtf16FileIsReadToo) {
    // FF FE is the byte order mark of little-endian UTF-16. For ASCII text each unit is then the
    // character followed by a zero byte.
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string("[Filter]\r\nName=Wide File\r\n")) {
        utf16.push_back(c);
        utf16.push_back(0);
    }
    WriteWholeFile(file, utf16);
    char buffer[32];
    // The narrow read gives UTF-8 even from a UTF-16 file, so the count is 9 bytes and not 18.
    EXPECT_EQ(GetPrivateProfileStringA("Filter", "Name", "", buffer, 32, file.c_str()), 9u);
    EXPECT_EQ(std::string(buffer), "Wide File");
}

// Every form of read, over the file and over its bytes, into equal buffers.
TEST_F(IniTest, ReadsOfTheBytesMatchReadsOfTheFile) {
    // Has a Merit key as well, so that the integer reads find a number in this encoding too.
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string("[Filter]\r\nName=Wide File\r\nMerit=0x10\r\n")) {
        utf16.push_back(c);
        utf16.push_back(0);
    }
    // The small sizes force cuts: 4 inside "My Splitter", 10 inside the section list. For Wide, 3
    // leaves two bytes before the terminator, less than the first character needs, yet is just
    // enough for both UTF-16 units in the wide read. Null names ask for the lists.
    const struct {
        const char* section;
        const char* key;
        DWORD size;
    } reads[] = {
        {"Filter", "Name", 260},  {"Filter", "Name", 4},    {"filter", "Quoted", 260},
        {"Filter", "Wide", 3},    {"Filter", "NoValue", 8}, {"Missing", "Name", 260},
        {nullptr, nullptr, 260},  {nullptr, nullptr, 10},   {"Other", nullptr, 260},
        {"Filter", "Merit", 260}, {"Filter", "Wraps", 260}, {"Filter", "Letters", 260},
    };
    // The same reads run over both encodings. Keys absent from the UTF-16 text compare the
    // handling of defaults.
    for (const std::string& text : {std::string(kIniText), utf16}) {
        WriteWholeFile(file, text);
        const std::u16string wideFile(file.begin(), file.end());
        for (const auto& read : reads) {
            SCOPED_TRACE(::testing::Message() << (read.section ? read.section : "(null)") << " "
                                              << (read.key ? read.key : "(null)") << " "
                                              << read.size << (text == utf16 ? " UTF-16" : ""));
            // Both buffers start with the same non-zero filler and are compared whole, so the two
            // reads must also agree on the bytes after the terminator.
            std::vector<char> fromFile(read.size, 1);
            std::vector<char> fromText(read.size, 1);
            // The default ends in a blank, so both reads must trim it alike.
            EXPECT_EQ(GetProfileStringFromTextA(text, read.section, read.key, "d ", fromText.data(),
                                                read.size),
                      GetPrivateProfileStringA(read.section, read.key, "d ", fromFile.data(),
                                               read.size, file.c_str()));
            EXPECT_EQ(fromText, fromFile);
            std::u16string section;
            std::u16string key;
            Utf8ToWide(read.section ? read.section : "", section, UtfErrors::Replace);
            Utf8ToWide(read.key ? read.key : "", key, UtfErrors::Replace);
            // Null has to stay null, because it asks for a list where an empty string would be a
            // name to look up. The pointers are taken after the conversions, which may move the
            // strings' storage.
            const LPCWSTR wideSection = read.section ? section.c_str() : nullptr;
            const LPCWSTR wideKey = read.key ? key.c_str() : nullptr;
            std::vector<WCHAR> wideFromFile(read.size, 1);
            std::vector<WCHAR> wideFromText(read.size, 1);
            EXPECT_EQ(GetProfileStringFromTextW(text, wideSection, wideKey, u"d",
                                                wideFromText.data(), read.size),
                      GetPrivateProfileStringW(wideSection, wideKey, u"d", wideFromFile.data(),
                                               read.size, wideFile.c_str()));
            EXPECT_EQ(wideFromText, wideFromFile);
            // Integer reads run for every row, null names included. What matters is that both
            // sources give the same number, whatever it is.
            EXPECT_EQ(GetProfileIntFromTextA(text, read.section, read.key, 7),
                      GetPrivateProfileIntA(read.section, read.key, 7, file.c_str()));
            EXPECT_EQ(GetProfileIntFromTextW(text, wideSection, wideKey, 7),
                      GetPrivateProfileIntW(wideSection, wideKey, 7, wideFile.c_str()));
        }
    }
}

TEST(IniMissingFileTest, AMissingFileGivesTheDefaults) {
    char buffer[16];
    const char* missing = "/nonexistent/VTFLVSplitter.ini";
    // The blanks after the default are trimmed even when no file is opened, which leaves 7
    // characters.
    EXPECT_EQ(GetPrivateProfileStringA("Filter", "Name", "Default  ", buffer, 16, missing), 7u);
    EXPECT_EQ(std::string(buffer), "Default");
    EXPECT_EQ(GetPrivateProfileIntA("Filter", "Merit", 0x00800001, missing), 0x00800001u);
    // Opening "/" for reading can succeed on Linux although reading it fails, so it is tried apart
    // from the missing path.
    EXPECT_EQ(GetPrivateProfileStringA("Filter", "Name", "Default", buffer, 16, "/"), 7u)
        << "a directory is no file";
}

} // namespace
