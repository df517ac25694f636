// The registry file: its readable form, round trips, corrupt files, limits and its location.
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "platform/registry/registry_text.h"

#include "registry_helpers.h"
#include "temporary_registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Uses CRLF line ends as in exported files, while the registry writes plain line feeds. Several
// inputs below mix the two.
constexpr const char* kHeader = "Windows Registry Editor Version 5.00\r\n";

// Decodes UTF-8 to UTF-16 for the tests' own literals. The input has to be complete and well
// formed, since the bytes that follow a lead byte are taken without a check.
std::u16string FromUtf8(const std::string& text) {
    // The literals below are ASCII or checked by the registry's own conversions.
    std::u16string wide;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        char32_t c = byte;
        // The lead byte tells how many bytes follow, and the mask keeps its payload bits. For E6
        // 97 A5 that is 2 more bytes and the mask 0F, which leaves 6; adding six bits from each of
        // the others gives 65E5.
        int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
        c = extra == 0 ? byte : byte & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += 1 + extra;
        // Code points above FFFF need two units. 1F600 less 10000 is F600: its upper bits give
        // D83D and its lower ten bits DE00.
        if (c >= 0x10000) {
            wide.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            wide.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            wide.push_back(static_cast<char16_t>(c));
        }
    }
    return wide;
}

using RegistryFileTest = RegistryTest;

TEST_F(RegistryFileTest, TheFileIsARegExportAPersonCanRead) {
    const std::u16string clsid = u"CLSID\\{6B1E42A7-3C58-4F0D-9A21-7E84C3D5B0F6}";
    ASSERT_EQ(SetStringAt(clsid, nullptr, u"Vantrel FLV Splitter"), ERROR_SUCCESS);
    // The quotes and the backslash in this path have to be escaped in the file, as the expected
    // text shows.
    ASSERT_EQ(SetStringAt(clsid + u"\\InprocServer32", nullptr, u"/opt/a \"b\"\\c.ax"),
              ERROR_SUCCESS);
    ASSERT_EQ(SetStringAt(clsid + u"\\InprocServer32", u"ThreadingModel", u"Both"), ERROR_SUCCESS);
    ScopedKey empty;
    ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"Empty", empty), ERROR_SUCCESS);
    ScopedKey user;
    // Also creates Software on the way, which then gets a section of its own in the file.
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, FromUtf8("Software\\Ünïcode"), user), ERROR_SUCCESS);
    ASSERT_EQ(SetString(user.Get(), u"Name", FromUtf8("日本")), ERROR_SUCCESS);
    const DWORD merit = 0x00800001;
    ASSERT_EQ(RegSetValueExW(user.Get(), u"Merit", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&merit), sizeof merit),
              ERROR_SUCCESS);

    // Compares the whole file, so any change to the format shows here. Keys without values still
    // get a section, the default value is written as @, and values are sorted: Merit comes before
    // Name although it was set later. Each section ends with a blank line.
    EXPECT_EQ(ReadWholeFile(registry.File()),
              "Windows Registry Editor Version 5.00\n"
              "\n"
              "[HKEY_CLASSES_ROOT\\CLSID]\n"
              "\n"
              "[HKEY_CLASSES_ROOT\\CLSID\\{6B1E42A7-3C58-4F0D-9A21-7E84C3D5B0F6}]\n"
              "@=\"Vantrel FLV Splitter\"\n"
              "\n"
              "[HKEY_CLASSES_ROOT\\CLSID\\{6B1E42A7-3C58-4F0D-9A21-7E84C3D5B0F6}\\InprocServer32]\n"
              "@=\"/opt/a \\\"b\\\"\\\\c.ax\"\n"
              "\"ThreadingModel\"=\"Both\"\n"
              "\n"
              "[HKEY_CLASSES_ROOT\\Empty]\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software]\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Ünïcode]\n"
              "\"Merit\"=dword:00800001\n"
              "\"Name\"=\"日本\"\n"
              "\n");
}

TEST(RegistryFileTextTest, EveryValueSurvivesAWriteAndARead) {
    RegistryTree tree;
    bool created = false;
    // Quotes and brackets inside a key name test that the reader finds the bracket that really
    // closes the section line.
    RegistryKey& key = tree.Root(RegistryRoot::ClassesRoot).AddSubKey(u"Odd \"[name]\"", created);
    key.AddSubKey(u"Empty", created);
    // Takes ints so that values such as 0xFF can be listed without a cast.
    const auto bytes = [](std::initializer_list<int> list) {
        std::vector<BYTE> out;
        for (const int b : list) {
            out.push_back(static_cast<BYTE>(b));
        }
        return out;
    };
    key.SetValue(u"", REG_SZ, StringValueData(u"back\\slash \"quoted\""));
    // From here on come values whose data does not match the usual form of their type: a missing
    // terminator, an odd number of bytes, a null inside the text, half a surrogate pair or a dword
    // of two bytes. The exact bytes have to come back, not just a similar text.
    key.SetValue(u"no terminator", REG_SZ, bytes({'a', 0}));
    key.SetValue(u"odd size", REG_SZ, bytes({'a', 0, 0}));
    key.SetValue(u"embedded null", REG_SZ, bytes({'a', 0, 0, 0, 'b', 0, 0, 0}));
    key.SetValue(u"line break", REG_SZ, StringValueData(u"one\r\ntwo"));
    key.SetValue(u"unpaired", REG_SZ, bytes({0x00, 0xD8, 0, 0}));
    // No data at all, which is not the same as an empty string that still has its terminator.
    key.SetValue(u"empty string", REG_SZ, {});
    key.SetValue(u"expand", REG_EXPAND_SZ, StringValueData(u"%HOME%"));
    key.SetValue(u"short dword", REG_DWORD, bytes({1, 2}));
    key.SetValue(u"qword", REG_QWORD, bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    key.SetValue(u"binary", REG_BINARY, bytes({0x00, 0xFF, 0x7F}));
    key.SetValue(u"\\ and \" in a name", REG_NONE, {});

    const std::string text = FormatRegistryText(tree);
    RegistryTree reread;
    RegistryParseError error;
    ASSERT_TRUE(ParseRegistryText(text, reread, error)) << error.line << ": " << error.reason;
    EXPECT_TRUE(SameContent(tree, reread)) << text;
    // Writing the reread tree must give the same text again, so repeated saves do not change the
    // file.
    EXPECT_EQ(FormatRegistryText(reread), text);
}

TEST(RegistryFileTextTest, ReadsTheImportForms) {
    // Later lines act on earlier ones. Gone is first created through its child and then removed
    // with it by the minus sign; Kept is opened twice, and its second section deletes x. The hex
    // data runs on after a backslash, and hex(2) names the type of an expandable string.
    const std::string text = std::string(kHeader) + "; a comment\r\n"
                                                    "\r\n"
                                                    "[HKEY_CLASSES_ROOT\\Gone\\Child]\r\n"
                                                    "\"v\"=\"1\"\r\n"
                                                    "[hkey_classes_root\\Kept]\r\n"
                                                    "\"x\"=\"1\"\r\n"
                                                    "\"y\"=\"2\"\r\n"
                                                    "  \"Bytes\" = hex:01,02,\\\r\n"
                                                    "    03\r\n"
                                                    "\"Expand\"=hex(2):25,00,00,00\r\n"
                                                    "@=dword:0000002a\r\n"
                                                    "[-HKEY_CLASSES_ROOT\\Gone]\r\n"
                                                    "[HKEY_CLASSES_ROOT\\Kept]\r\n"
                                                    "\"x\"=-\r\n";
    // The same text as a real registry exports it: UTF-16 LE behind its byte-order mark.
    std::string utf16 = "\xFF\xFE";
    // The text is ASCII, so a zero byte after each character is all the conversion it needs.
    for (const char c : text) {
        utf16.push_back(c);
        utf16.push_back(0);
    }
    // Both encodings have to give the same tree, so they share the checks.
    for (const std::string& input : {text, utf16}) {
        RegistryTree tree;
        RegistryParseError error;
        ASSERT_TRUE(ParseRegistryText(input, tree, error)) << error.line << ": " << error.reason;
        const RegistryKey* kept = tree.Find(RegistryRoot::ClassesRoot, {u"Kept"});
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(tree.Find(RegistryRoot::ClassesRoot, {u"Gone"}), nullptr);
        EXPECT_EQ(kept->FindValue(u"x"), nullptr);
        ASSERT_NE(kept->FindValue(u"y"), nullptr);
        // The file spells this name "Bytes"; lookup in the tree ignores case too.
        ASSERT_NE(kept->FindValue(u"bytes"), nullptr);
        EXPECT_EQ(kept->FindValue(u"bytes")->data, (std::vector<BYTE>{1, 2, 3}));
        EXPECT_EQ(kept->FindValue(u"Expand")->type, REG_EXPAND_SZ);
        // The dword 2a is 42, stored with its lowest byte first.
        EXPECT_EQ(kept->FindValue(u"")->data, (std::vector<BYTE>{42, 0, 0, 0}));
    }
}

// One damaged file. The description also becomes the name of the test.
struct CorruptCase {
    const char* what;
    std::string text;
    // The line that the message must name, counted from 1, or 0 when it names only the file.
    std::size_t line;
};

// GoogleTest finds this function through the type's namespace and prints the description instead
// of the raw bytes of the struct.
void PrintTo(const CorruptCase& corrupt, std::ostream* out) {
    *out << corrupt.what;
}

class RegistryFileCorruptTest : public ::testing::TestWithParam<CorruptCase> {
protected:
    // Each case gets its own registry file, so the damage of one cannot reach another.
    TemporaryRegistry registry;
};

// A file that is not of the format fails every call, says where, and is never written.
TEST_P(RegistryFileCorruptTest, IsRefusedAndLeftAsItIs) {
    const CorruptCase& corrupt = GetParam();
    WriteWholeFile(registry.File(), corrupt.text);
    ::testing::internal::CaptureStderr();
    ScopedKey key;
    // Creating, opening and deleting a tree must all fail in the same way, whether the call would
    // read or write.
    EXPECT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"New", key), ERROR_BADDB);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"A", 0, KEY_READ, key.Receive()), ERROR_BADDB);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"A"), ERROR_BADDB);
    const std::string message = ::testing::internal::GetCapturedStderr();
    std::string where = "registry: " + registry.File().string();
    if (corrupt.line > 0) {
        where += ":" + std::to_string(corrupt.line) + ":";
    }
    EXPECT_EQ(message.rfind(where, 0), 0u) << message;
    // The captured text covers all three failing calls, so a single line also means that the
    // problem is reported once and not per call.
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line: " << message;
    EXPECT_EQ(ReadWholeFile(registry.File()), corrupt.text);
}

const std::string kKeyA = std::string(kHeader) + "[HKEY_CLASSES_ROOT\\A]\r\n";

std::string NestedKeys(int depth) {
    std::string line = "[HKEY_CLASSES_ROOT";
    for (int i = 0; i < depth; ++i) {
        line += "\\k";
    }
    return std::string(kHeader) + line + "]\n";
}

// The expected line is that of the fault itself. One level more than the accepted 512 is refused.
// The last case passes its length of 7 because the text contains zero bytes: the mark takes two,
// and the final unit is cut in half, so no line can be named.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryFileCorruptTest,
    ::testing::Values(
        CorruptCase{"no header", "REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n", 1},
        CorruptCase{"value before a key", std::string(kHeader) + "\"x\"=\"v\"\n", 2},
        CorruptCase{"unknown root", std::string(kHeader) + "[HKEY_NOWHERE\\A]\n", 2},
        CorruptCase{"empty key name", std::string(kHeader) + "[HKEY_CLASSES_ROOT\\A\\\\B]\n", 2},
        CorruptCase{"nested too deeply", NestedKeys(513), 2},
        CorruptCase{"unclosed key", std::string(kHeader) + "[HKEY_CLASSES_ROOT\\A\n", 2},
        CorruptCase{"unknown escape", kKeyA + "\"x\"=\"C:\\path\"\n", 3},
        CorruptCase{"unterminated string", kKeyA + "\"x\"=\"open\n", 3},
        CorruptCase{"no equals sign", kKeyA + "\"x\" \"v\"\n", 3},
        CorruptCase{"bad hex byte", kKeyA + "\"x\"=hex:01,0g\n", 3},
        CorruptCase{"long dword", kKeyA + "\"x\"=dword:123456789\n", 3},
        CorruptCase{"continued past the end", kKeyA + "\"x\"=hex:01,\\\n", 3},
        CorruptCase{"unknown data", kKeyA + "\"x\"=42\n", 3},
        CorruptCase{"invalid UTF-8", std::string(kHeader) + "[HKEY_CLASSES_ROOT\\\xC3\x28]\n", 2},
        CorruptCase{"odd UTF-16", std::string("\xFF\xFEW\0i\0n", 7), 0}),
    [](const ::testing::TestParamInfo<CorruptCase>& info) {
        std::string name;
        for (const char c : std::string(info.param.what)) {
            // Test names allow letters, digits and underscores, so "no header" becomes no_header.
            // Descriptions must stay distinct after this change. The cast is needed because
            // isalnum is undefined for negative values.
            name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
        }
        return name;
    });

TEST_F(RegistryFileTest, SomethingThatIsNotARegularFileIsRefusedWithoutBlocking) {
    const fs::path fifo = registry.Directory() / "fifo.reg";
    // Opening a pipe for reading normally waits for a writer. None ever comes here, so a plain
    // open would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& path : {fifo, registry.Directory()}) {
        SCOPED_TRACE(::testing::Message() << path);
        ::setenv("VT_REGISTRY_FILE", path.c_str(), 1);
        ::testing::internal::CaptureStderr();
        ScopedKey key;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"A", 0, KEY_READ, key.Receive()), ERROR_BADDB);
        // Only success is ruled out; the test does not fix which error a write reports.
        EXPECT_NE(CreateKey(HKEY_CLASSES_ROOT, u"A", key), ERROR_SUCCESS);
        ::testing::internal::GetCapturedStderr();
    }
    // The write must not have replaced the pipe with a regular file.
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(RegistryFileTest, AFileOverTheLimitIsRefusedUnread) {
    WriteWholeFile(registry.File(), NestedKeys(512)); // as deep as the system allows: fine
    ScopedKey key;
    // Succeeds on the deeply nested file, so the refusal further down is due to its size alone.
    EXPECT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"Next", key), ERROR_SUCCESS);
    // Grows the file with zero bytes to one byte past the limit.
    fs::resize_file(registry.File(), kMaxRegistryFileSize + 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"Next", key), ERROR_BADDB);
    // The message has to mention the limit; a complaint about the zero bytes would mean that the
    // content had been parsed.
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("limit"), std::string::npos);
    EXPECT_EQ(fs::file_size(registry.File()), kMaxRegistryFileSize + 1);
}

TEST_F(RegistryFileTest, ASymbolicLinkIsFollowedAndKept) {
    const fs::path target = registry.Directory() / "target.reg";
    const fs::path link = registry.Directory() / "link.reg";
    // The test creates no target file, so the first write has to make it through the link.
    fs::create_symlink(target, link);
    ::setenv("VT_REGISTRY_FILE", link.c_str(), 1);
    ASSERT_EQ(SetStringAt(u"Through", nullptr, u"the link"), ERROR_SUCCESS);
    // Replacing the path itself with a new file would have turned the link into a regular file.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_NE(ReadWholeFile(target).find("[HKEY_CLASSES_ROOT\\Through]"), std::string::npos);
}

// Sets an environment variable for a scope (null: unset).
class ScopedVariable {
public:
    // Copies the old value before changing anything, because setting the variable can invalidate
    // the pointer that getenv returned.
    ScopedVariable(const char* name, const char* value) : name(name) {
        if (const char* old = std::getenv(name)) {
            previous = old;
        }
        Set(value);
    }
    // Puts back the earlier value, or unsets the variable if it was not set before. Nested scopes
    // therefore have to end in reverse order, as they do on the stack.
    ~ScopedVariable() { Set(previous ? previous->c_str() : nullptr); }

private:
    void Set(const char* value) {
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Only the pointer is kept, so the name has to outlive the object; the tests pass literals.
    const char* name;
    // Empty when the variable was not set, which differs from being set to an empty text.
    std::optional<std::string> previous;
};

TEST(RegistryFileLocationTest, NamedFileThenConfigDirectoryThenHome) {
    {
        ScopedVariable named("VT_REGISTRY_FILE", "/somewhere/reg.reg");
        EXPECT_EQ(RegistryFilePath(), fs::path("/somewhere/reg.reg"));
    }
    // Has to be unset for the rest of the test, since a file named here wins over both
    // directories.
    ScopedVariable unnamed("VT_REGISTRY_FILE", nullptr);
    ScopedVariable home("HOME", "/home/someone");
    {
        ScopedVariable config("XDG_CONFIG_HOME", "/config");
        EXPECT_EQ(RegistryFilePath(), fs::path("/config/vtflv/registry.reg"));
    }
    // An unset, an empty and a relative config directory are all ignored in favour of the one
    // below HOME. The cast gives the three entries one common type.
    for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        SCOPED_TRACE(::testing::Message() << ignored);
        ScopedVariable config("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(RegistryFilePath(), fs::path("/home/someone/.config/vtflv/registry.reg"));
    }
}

} // namespace
