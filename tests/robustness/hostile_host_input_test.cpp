// Hostile files where the host side reads them: the INI reads, the registry file, and the
// paths flvsplit takes from its command line. Nothing may crash, block, read without bound
// or write outside the registry file and the output directory.
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "platform/win32/ini.h"
#include "tests/platform/registry/temporary_registry.h"
#include "tests/robustness/watchdog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace robustness {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Reads that block or run without bound would not end within this.
constexpr auto kPromptRead = 60s;

std::string Garbage(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string text(size, '\0');
    for (char& c : text) {
        c = static_cast<char>(random());
    }
    return text;
}

// A sparse file of `size` bytes (nothing written, so it costs no disk).
void SparseFile(const fs::path& path, std::uintmax_t size) {
    WriteWholeFile(path, "");
    fs::resize_file(path, size);
}

class HostileHostInputIniTest : public ::testing::Test {
protected:
    std::string Read(const fs::path& file, const char* key = "Name") {
        WatchdogScope guard(watchdog, kPromptRead, "an INI read of " + file.string());
        char buffer[260];
        GetPrivateProfileStringA("Filter", key, "default", buffer, sizeof buffer, file.c_str());
        return buffer;
    }

    TemporaryDirectory directory;
    Watchdog watchdog;
};

TEST_F(HostileHostInputIniTest, FilesThatAreNoIniFileGiveTheDefault) {
    const fs::path fifo = directory.Path() / "fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path zero = directory.Path() / "zero.ini";
    fs::create_symlink("/dev/zero", zero);
    const fs::path huge = directory.Path() / "huge.ini";
    SparseFile(huge, std::uintmax_t{1} << 40); // a terabyte of zeros, as a file system says
    const fs::path garbage = directory.Path() / "garbage.ini";
    WriteWholeFile(garbage, Garbage(1 << 20, 1));
    for (const fs::path& file : {fifo, zero, huge, directory.Path()}) {
        SCOPED_TRACE(::testing::Message() << file);
        EXPECT_EQ(Read(file), "default") << file;
    }
    EXPECT_EQ(GetPrivateProfileIntA("Filter", "Merit", 7, zero.c_str()), 7u);
    Read(garbage); // any answer, but an answer
}

TEST_F(HostileHostInputIniTest, HugeLinesAndValuesAreCutToTheBuffer) {
    const fs::path file = directory.Path() / "long.ini";
    const std::string value(8 << 20, 'x');
    WriteWholeFile(file, "[Filter]\r\nName=" + value + "\r\nMerit=" + std::string(1 << 20, '9') +
                             "\r\n" + std::string(1 << 20, '[') + "\n");
    EXPECT_EQ(Read(file), std::string(259, 'x'));
    // The integer read looks at the first 29 characters only and wraps, as the system's.
    GetPrivateProfileIntA("Filter", "Merit", 0, file.c_str());
}

TEST_F(HostileHostInputIniTest, ManySectionsAndKeys) {
    std::string text;
    for (int i = 0; i < 200'000; ++i) {
        text += "[s" + std::to_string(i % 1000) + "]\nk=v\n";
    }
    text += "[Filter]\nName=found\n";
    const fs::path file = directory.Path() / "many.ini";
    WriteWholeFile(file, text);
    EXPECT_EQ(Read(file), "found");
}

class HostileHostInputRegistryTest : public RegistryTest {
protected:
    LONG CreateKey(const WCHAR* path) {
        WatchdogScope guard(watchdog, kPromptRead, "a registry write");
        HKEY key = nullptr;
        const LONG result =
            RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr);
        if (result == ERROR_SUCCESS) {
            RegCloseKey(key);
        }
        return result;
    }
    LONG OpenKey(const WCHAR* path) {
        WatchdogScope guard(watchdog, kPromptRead, "a registry read");
        HKEY key = nullptr;
        const LONG result = RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key);
        if (result == ERROR_SUCCESS) {
            RegCloseKey(key);
        }
        return result;
    }

    Watchdog watchdog;
};

constexpr const char* kRegHeader = "Windows Registry Editor Version 5.00\n\n";

// `count` chains of keys nested as deep as keys may be, with names as long as they may be:
// a small file that names a very large tree.
std::string DeepChains(int count) {
    std::string text = kRegHeader;
    for (int chain = 0; chain < count; ++chain) {
        text += "[HKEY_CLASSES_ROOT";
        for (std::size_t level = 0; level < kMaxKeyDepth; ++level) {
            text += "\\" + std::string(kMaxKeyNameLength - 4, 'k') + std::to_string(1000 + chain);
        }
        text += "]\n";
    }
    return text;
}

TEST_F(HostileHostInputRegistryTest, GarbageAndDevicesAreRefusedAndLeftAlone) {
    fs::remove(registry.File());
    fs::create_symlink("/dev/zero", registry.File());
    EXPECT_NE(OpenKey(u"CLSID"), ERROR_SUCCESS);
    EXPECT_NE(CreateKey(u"CLSID\\x"), ERROR_SUCCESS);
    fs::remove(registry.File());
    const std::string garbage = Garbage(1 << 20, 2);
    WriteWholeFile(registry.File(), garbage);
    EXPECT_EQ(OpenKey(u"CLSID"), ERROR_BADDB);
    EXPECT_EQ(CreateKey(u"CLSID\\x"), ERROR_BADDB);
    EXPECT_EQ(ReadWholeFile(registry.File()), garbage);
}

TEST_F(HostileHostInputRegistryTest, KeysNestedTooDeeplyAreRefused) {
    std::string text = kRegHeader;
    text += "[HKEY_CLASSES_ROOT";
    for (std::size_t level = 0; level <= kMaxKeyDepth; ++level) {
        text += "\\k";
    }
    text += "]\n";
    WriteWholeFile(registry.File(), text);
    EXPECT_EQ(OpenKey(u"k"), ERROR_BADDB);
}

TEST_F(HostileHostInputRegistryTest, AHugeValueIsReadAndKept) {
    std::string text = kRegHeader;
    text += "[HKEY_CLASSES_ROOT\\big]\n\"v\"=hex:";
    for (int i = 0; i < (1 << 20); ++i) {
        text += i % 32 == 31 ? "00,\\\n  " : "00,";
    }
    text += "00\n";
    WriteWholeFile(registry.File(), text);
    EXPECT_EQ(OpenKey(u"big"), ERROR_SUCCESS);
    EXPECT_EQ(CreateKey(u"other"), ERROR_SUCCESS);
    EXPECT_EQ(OpenKey(u"big"), ERROR_SUCCESS);
}

// The text form repeats each key's whole path, so a few deep chains of long names make a
// text far larger than the file they came from. A change must not write a registry that
// could not be read back, nor build an unbounded text on the way.
TEST_F(HostileHostInputRegistryTest, AChangeNeverWritesAFileTheRegistryWouldRefuse) {
    const std::string text = DeepChains(3);
    ASSERT_LT(text.size(), 1u << 20);
    WriteWholeFile(registry.File(), text);
    ASSERT_EQ(OpenKey(u"CLSID"), ERROR_FILE_NOT_FOUND);      // readable
    EXPECT_EQ(CreateKey(u"CLSID"), ERROR_NOT_ENOUGH_MEMORY); // it used to write 100 MB
    EXPECT_EQ(ReadWholeFile(registry.File()), text);
    EXPECT_EQ(OpenKey(u"CLSID"), ERROR_FILE_NOT_FOUND); // still readable
}

} // namespace
} // namespace robustness
