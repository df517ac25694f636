// The registry calls: keys and values, buffer rules, case, deletion and enumeration.
#include "platform/registry/registry.h"

#include "registry_helpers.h"
#include "temporary_registry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Names = std::vector<std::u16string>;

using RegistryApiTest = RegistryTest;

// Values are written through one handle and read back through a second handle and by path, so they
// must be visible outside the handle that wrote them.
TEST_F(RegistryApiTest, KeysAndValuesRoundTrip) {
    ScopedKey key;
    DWORD disposition = 0;
    // One call makes all three levels of the path; CLSID and {A} need no calls of their own.
    ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"CLSID\\{A}\\InprocServer32", key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // A null name writes the default value, and the read through the second handle asks for it
    // with an empty name: both spell the same value.
    ASSERT_EQ(SetString(key.Get(), nullptr, u"/opt/module.ax"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key.Get(), u"ThreadingModel", u"Both"), ERROR_SUCCESS);

    ScopedKey again;
    // The variable still holds REG_CREATED_NEW_KEY here, so the check after this call proves that
    // opening an existing key sets it again.
    ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"CLSID\\{A}\\InprocServer32", again, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(GetString(again.Get(), u""), u"/opt/module.ax") << "empty name: the default";
    EXPECT_EQ(GetStringAt(u"CLSID\\{A}\\InprocServer32", u"ThreadingModel"), u"Both");

    const DWORD number = 0x00800001;
    ASSERT_EQ(RegSetValueExW(key.Get(), u"Merit", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&number), sizeof number),
              ERROR_SUCCESS);
    // Null data is accepted because the size is 0; the value exists afterwards with a type and no
    // bytes.
    ASSERT_EQ(RegSetValueExW(key.Get(), u"Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    DWORD type = 0;
    DWORD read = 0;
    DWORD size = sizeof read;
    // The value was stored as "Merit", so this lookup also has to ignore case.
    ASSERT_EQ(RegQueryValueExW(key.Get(), u"MERIT", nullptr, &type, reinterpret_cast<LPBYTE>(&read),
                               &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(read, number);
    // Starts at a wrong, non-zero size so that the 0 expected below can only have been written by
    // the call.
    size = 99;
    ASSERT_EQ(RegQueryValueExW(key.Get(), u"Empty", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, 0u);
}

TEST_F(RegistryApiTest, QueryFollowsTheBufferRules) {
    ASSERT_EQ(SetStringAt(u"Key", u"Name", u"abcdef"), ERROR_SUCCESS);
    ScopedKey key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Key", 0, KEY_READ, key.Receive()), ERROR_SUCCESS);
    // Six letters and the terminator make 7 units of two bytes, so 14 bytes. Sizes of value data
    // count bytes, not characters.
    const DWORD needed = 7 * sizeof(WCHAR);
    DWORD size = 0;
    // Null data with a size pointer only asks for the size and counts as success.
    EXPECT_EQ(RegQueryValueExW(key.Get(), u"Name", nullptr, nullptr, nullptr, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, needed) << "size query, terminator included";
    WCHAR small[3];
    // Three units are 6 bytes, less than the 14 needed. The call fails, yet it replaces the size
    // with the full one, so a caller can allocate and try again.
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExW(key.Get(), u"Name", nullptr, nullptr,
                               reinterpret_cast<LPBYTE>(small), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, needed);
    WCHAR exact[7];
    // The size is both input and output, so it has to state the capacity again before each call
    // that passes a buffer.
    size = sizeof exact;
    EXPECT_EQ(RegQueryValueExW(key.Get(), u"Name", nullptr, nullptr,
                               reinterpret_cast<LPBYTE>(exact), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(exact), u"abcdef");
    // A buffer without a size pointer is refused, since nothing tells the call how much fits.
    EXPECT_EQ(RegQueryValueExW(key.Get(), u"Name", nullptr, nullptr,
                               reinterpret_cast<LPBYTE>(exact), nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExW(key.Get(), u"Missing", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    // A null name asks for the default value. The setup wrote only "Name", so the key exists but
    // this value does not.
    EXPECT_EQ(RegQueryValueExW(key.Get(), nullptr, nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND)
        << "a key without a default value";
}

TEST_F(RegistryApiTest, NamesCompareWithoutCaseAndKeepTheirCase) {
    ASSERT_EQ(SetStringAt(u"Media Type\\Extensions\\.FLV", u"Source Filter", u"x"), ERROR_SUCCESS);
    ScopedKey key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"MEDIA TYPE\\extensions\\.flv", 0, KEY_ALL_ACCESS,
                            key.Receive()),
              ERROR_SUCCESS);
    // Writing under another spelling replaces the data of the existing value. The name keeps the
    // case of its first write, which the list of names below confirms.
    ASSERT_EQ(SetString(key.Get(), u"SOURCE FILTER", u"y"), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(key.Get()), Names{u"Source Filter"}) << "one value, first spelling";
    EXPECT_EQ(GetString(key.Get(), u"source filter"), u"y");
    ScopedKey extensions;
    // Finds the existing key in spite of the different case; a second key would have no .FLV below
    // it.
    ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"media type\\EXTENSIONS", extensions), ERROR_SUCCESS);
    EXPECT_EQ(SubKeyNames(extensions.Get()), Names{u".FLV"});
}

TEST_F(RegistryApiTest, DeleteKeyLeavesAKeyThatHasSubKeys) {
    ScopedKey key;
    ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"Media Type\\Extensions\\.FLV\\Inner", key),
              ERROR_SUCCESS);
    // Deleting a single key does not recurse: .FLV still has Inner below it, so the call is
    // refused and both stay.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"Media Type\\Extensions\\.FLV"),
              ERROR_ACCESS_DENIED);
    EXPECT_TRUE(KeyExists(u"Media Type\\Extensions\\.FLV\\Inner"));

    ScopedKey extensions;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Media Type\\Extensions\\", 0, KEY_ALL_ACCESS,
                            extensions.Receive()),
              ERROR_SUCCESS)
        << "a trailing backslash is ignored";
    // Paths are relative to the handle and may span several levels. The inner key has to go first;
    // only then can .FLV itself be deleted.
    EXPECT_EQ(RegDeleteKeyW(extensions.Get(), u".flv\\inner"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(extensions.Get(), u".FLV"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(extensions.Get(), u".FLV"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SubKeyNames(extensions.Get()), Names{});
    // An empty path names the key of the handle itself, here a root, which cannot be deleted. A
    // null path is a bad parameter instead.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u""), ERROR_ACCESS_DENIED) << "a root";
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryApiTest, DeleteTreeRemovesEverythingBelow) {
    // {B} has a value of its own and a sub key, while {C} is a neighbour that must outlive the
    // deletion of {B}.
    ASSERT_EQ(SetStringAt(u"CLSID\\{B}", nullptr, u"name"), ERROR_SUCCESS);
    ASSERT_EQ(SetStringAt(u"CLSID\\{B}\\InprocServer32", u"ThreadingModel", u"Both"),
              ERROR_SUCCESS);
    ASSERT_EQ(SetStringAt(u"CLSID\\{C}", nullptr, u"kept"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"CLSID\\{B}"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(u"CLSID\\{B}"));
    EXPECT_EQ(GetStringAt(u"CLSID\\{C}", nullptr), u"kept");
    // The second deletion finds nothing, which is reported as an error and not as success.
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"CLSID\\{B}"), ERROR_FILE_NOT_FOUND);

    ScopedKey clsid;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, KEY_ALL_ACCESS, clsid.Receive()),
              ERROR_SUCCESS);
    // With this value and the remaining {C}, the key holds both kinds of content that the next
    // call has to clear.
    ASSERT_EQ(SetString(clsid.Get(), u"Value", u"v"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(clsid.Get(), nullptr), ERROR_SUCCESS)
        << "null: the contents, not the key";
    EXPECT_TRUE(KeyExists(u"CLSID"));
    // The handle still works after the call, because the key it names was kept.
    EXPECT_EQ(SubKeyNames(clsid.Get()), Names{});
    EXPECT_EQ(ValueNames(clsid.Get()), Names{});
}

TEST_F(RegistryApiTest, EnumerationIsInNameOrderWithTheBufferRules) {
    ScopedKey parent;
    ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"Parent", parent), ERROR_SUCCESS);
    // The names are added out of order, so a list in order of creation would fail the checks
    // below.
    for (const char16_t* name : {u"beta", u"Alpha", u"gamma"}) {
        ScopedKey child;
        ASSERT_EQ(CreateKey(parent.Get(), name, child), ERROR_SUCCESS);
        ASSERT_EQ(SetString(parent.Get(), name, u"v"), ERROR_SUCCESS);
    }
    // The default value is written last but listed first, since its empty name sorts before the
    // others.
    ASSERT_EQ(SetString(parent.Get(), nullptr, u"default"), ERROR_SUCCESS);
    EXPECT_EQ(SubKeyNames(parent.Get()), (Names{u"Alpha", u"beta", u"gamma"}));
    EXPECT_EQ(ValueNames(parent.Get()), (Names{u"", u"Alpha", u"beta", u"gamma"}));

    WCHAR name[8];
    DWORD length = 5; // "Alpha" needs 6 with its terminator
    EXPECT_EQ(RegEnumKeyExW(parent.Get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    // Going in, the length is the room in characters with the terminator; coming out, it is the
    // name without it. So "Alpha" needs 6 and reports 5.
    length = 6;
    EXPECT_EQ(RegEnumKeyExW(parent.Get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(length, 5u);
    length = 8;
    // Three sub keys have the indexes 0 to 2, so 3 is the first past the end. The buffer is large
    // enough, which leaves the index as the reason for the status.
    EXPECT_EQ(RegEnumKeyExW(parent.Get(), 3, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);

    // Index 0 is the default value. Its empty name fits, but the text needs 8 units, or 16 bytes,
    // and only 4 are offered. The type and the needed size are reported even though the call
    // fails.
    BYTE data[4];
    DWORD dataSize = sizeof data;
    DWORD type = 0;
    length = 8;
    EXPECT_EQ(RegEnumValueW(parent.Get(), 0, name, &length, nullptr, &type, data, &dataSize),
              ERROR_MORE_DATA);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(dataSize, 8 * sizeof(WCHAR)) << "\"default\" and its terminator";
}

TEST_F(RegistryApiTest, HandlesNameAPathAndCarryTheirAccess) {
    ScopedKey writer;
    ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"Doomed", writer), ERROR_SUCCESS);
    ScopedKey reader;
    // A second handle to the same key, this time for reading only. The refusals below therefore
    // come from the handle's access and not from the key.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Doomed", 0, KEY_READ, reader.Receive()),
              ERROR_SUCCESS);
    EXPECT_EQ(SetString(reader.Get(), u"x", u"y"), ERROR_ACCESS_DENIED);
    ScopedKey child;
    EXPECT_EQ(CreateKey(reader.Get(), u"Child", child), ERROR_ACCESS_DENIED);

    // Open handles do not stop a deletion. They stay valid as handles, but writing or creating
    // through them reports that the key is gone.
    ASSERT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"Doomed"), ERROR_SUCCESS);
    EXPECT_EQ(SetString(writer.Get(), u"x", u"y"), ERROR_KEY_DELETED);
    // SubKeyNames ends at the first status other than success, so a deleted key gives an empty
    // list.
    EXPECT_EQ(SubKeyNames(reader.Get()), Names{});
    EXPECT_EQ(CreateKey(writer.Get(), u"Child", child), ERROR_KEY_DELETED);

    // A plain handle and not a ScopedKey, because the test closes it twice and uses it after
    // closing.
    HKEY raw = nullptr;
    // An empty path opens the root itself under a new handle, which has to be closed like any
    // other.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"", 0, KEY_READ, &raw), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(raw), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(raw), ERROR_INVALID_HANDLE);
    // Closing a predefined root succeeds and has no effect on it: the open below still goes
    // through the same root.
    EXPECT_EQ(RegCloseKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS);
    EXPECT_EQ(SetString(raw, u"x", u"y"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Missing", 0, KEY_READ, &raw),
              ERROR_FILE_NOT_FOUND);
    // A failed open also clears the handle variable, which held the closed handle until now.
    EXPECT_EQ(raw, nullptr);
}

TEST_F(RegistryApiTest, RefusesPathsAndNamesItCannotStore) {
    struct Case {
        std::u16string path;
        LSTATUS expected;
    };
    // Empty components, from a leading or doubled backslash, are a bad path. The two long names
    // mark the limit: 255 characters are stored, 256 are refused. A line break and a surrogate
    // without its partner are refused as bad parameters.
    const Case cases[] = {
        {u"\\Leading", ERROR_BAD_PATHNAME},
        {u"Empty\\\\Component", ERROR_BAD_PATHNAME},
        {std::u16string(256, u'k'), ERROR_INVALID_PARAMETER},
        {u"Line\nBreak", ERROR_INVALID_PARAMETER},
        {u"Unpaired\xD800", ERROR_INVALID_PARAMETER},
        {std::u16string(255, u'k'), ERROR_SUCCESS},
    };
    for (const Case& each : cases) {
        // The row number comes from the distance between addresses, which works only because the
        // loop variable is a reference into the array and not a copy.
        SCOPED_TRACE(::testing::Message() << "row " << &each - &cases[0]);
        ScopedKey key;
        EXPECT_EQ(CreateKey(HKEY_CLASSES_ROOT, each.path, key), each.expected)
            << std::string(each.path.begin(), each.path.end());
    }
    HKEY key = nullptr;
    // Volatile keys are refused outright and not stored as lasting ones.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Volatile", 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_INVALID_PARAMETER);
    ScopedKey valid;
    ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"Valid", valid), ERROR_SUCCESS);
    // A line break is refused in a value's name, as in a key's name. In the data of a string it is
    // allowed.
    EXPECT_EQ(SetString(valid.Get(), u"Two\r\nLines", u"v"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteValueW(valid.Get(), u"Missing"), ERROR_FILE_NOT_FOUND);
}

} // namespace
