// Registration and unregistration of the module, and the INI overrides of name, class and merit.
#include "flv/flv_format.h"
#include "flv/flv_splitter.h"
#include "platform/sdk/media_guids.h"
#include "tests/module/module_fixture.h"

#include <fstream>
#include <iterator>

namespace {

// The filter mapper's category of DirectShow filters.
const WideString kMapperInstances =
    WIDE("CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\");

// The result has no trailing backslash, so a caller that wants a sub-key starts its text with one,
// as the InprocServer32 checks do. kMapperInstances differs: it ends in a backslash and takes the
// GUID text directly.
WideString ClassKey(REFCLSID clsid) {
    return WIDE("CLSID\\") + GuidText(clsid);
}

// DirectShow finds a source filter for a file through this key: the numbered values hold patterns
// of bytes to compare with the file, and "Source Filter" names the class that then reads it. The
// subtype in the path is the one the matched file is given.
WideString FlvStreamKey() {
    return WIDE("Media Type\\") + GuidText(MEDIATYPE_Stream) + WIDE("\\") +
           GuidText(kSubtypeFlvStream);
}

using RegistrationTest = ModuleTest;

TEST_F(RegistrationTest, RegistrationWritesTheServerTheCheckBytesAndTheMapperEntry) {
    LoadedModule module(ModuleFile());
    for (int pass = 0; pass < 2; ++pass) { // registering twice leaves the same entries
        ASSERT_EQ(module.Register(), S_OK);
        EXPECT_EQ(StringValue(ClassKey(CLSID_VTFLVSplitter), nullptr),
                  WideString(WIDE("Vantrel FLV Splitter")));
        // canonical makes the expected path absolute and resolves links, so the registered server
        // path has to be the resolved one, not just the text the module was loaded by.
        EXPECT_EQ(StringValue(ClassKey(CLSID_VTFLVSplitter) + WIDE("\\InprocServer32"), nullptr),
                  Wide(std::filesystem::canonical(ModuleFile()).string()));
        EXPECT_EQ(StringValue(ClassKey(CLSID_VTFLVSplitter) + WIDE("\\InprocServer32"),
                              WIDE("ThreadingModel")),
                  WideString(WIDE("Both")));
        EXPECT_EQ(StringValue(FlvStreamKey(), WIDE("0")), Wide(kFlvCheckBytes));
        EXPECT_EQ(StringValue(FlvStreamKey(), WIDE("Source Filter")), GuidText(CLSID_AsyncReader));
        EXPECT_TRUE(KeyExists(kMapperInstances + GuidText(CLSID_VTFLVSplitter)));
    }
}

// The entries to be removed are seeded by hand before Register runs, so their absence afterwards
// is the work of the registration and not of an empty registry.
TEST_F(RegistrationTest, RegistrationRemovesTheExtensionAndNullTypeEntriesItReplaces) {
    CreateKey(WIDE("Media Type\\Extensions\\.FLV"));
    CreateKey(WIDE("Media Type\\") + GuidText(GUID_NULL) + WIDE("\\") +
              GuidText(kSubtypeFlvStream));
    // A neighbour under the same Extensions key. It shows that the clean-up picks out .FLV and
    // does not clear the whole parent.
    CreateKey(WIDE("Media Type\\Extensions\\.MP4\\Child"));
    LoadedModule module(ModuleFile());
    ASSERT_EQ(module.Register(), S_OK);
    EXPECT_FALSE(KeyExists(WIDE("Media Type\\Extensions\\.FLV")));
    EXPECT_FALSE(KeyExists(WIDE("Media Type\\") + GuidText(GUID_NULL) + WIDE("\\") +
                           GuidText(kSubtypeFlvStream)));
    EXPECT_TRUE(KeyExists(WIDE("Media Type\\Extensions\\.MP4\\Child")));

    // An extension key with sub-keys of its own stays.
    CreateKey(WIDE("Media Type\\Extensions\\.FLV\\Child"));
    ASSERT_EQ(module.Register(), S_OK);
    EXPECT_TRUE(KeyExists(WIDE("Media Type\\Extensions\\.FLV")));
}

// The two keys seeded here belong to others. Unregistration has to take away the module's own keys
// and leave these, even where they share a parent with something it touches.
TEST_F(RegistrationTest, UnregistrationRemovesWhatRegistrationMade) {
    CreateKey(WIDE("Media Type\\Extensions\\.MP4"));
    CreateKey(WIDE("Media Type\\") + GuidText(GUID_NULL));
    LoadedModule module(ModuleFile());
    ASSERT_EQ(module.Register(), S_OK);
    ASSERT_EQ(module.Unregister(), S_OK);
    EXPECT_FALSE(KeyExists(FlvStreamKey()));
    EXPECT_FALSE(KeyExists(ClassKey(CLSID_VTFLVSplitter)));
    EXPECT_FALSE(KeyExists(kMapperInstances + GuidText(CLSID_VTFLVSplitter)));
    EXPECT_TRUE(KeyExists(WIDE("Media Type\\Extensions\\.MP4")));
    EXPECT_TRUE(KeyExists(WIDE("Media Type\\") + GuidText(GUID_NULL)));
    // The FLV key sat below this one. Only the subtype's key goes; the stream key is the common
    // parent of other formats' subtypes and has to survive.
    EXPECT_TRUE(KeyExists(WIDE("Media Type\\") + GuidText(MEDIATYPE_Stream)));
}

// The binary form of the Guid text in the INI test below. The first three groups are numbers; the
// last two, 0123 and 456789ABCDEF, are the eight single bytes in the order they are written.
constexpr CLSID kIniClass = {
    0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

TEST_F(RegistrationTest, IniFileRenamesTheFilterAndKeepsItsIdentity) {
    // The name must turn up in two places, the default value of the class key and FriendlyName in
    // the mapper entry. Both are looked up under the built-in class identifier, which proves that
    // a new name alone does not move the keys.
    LoadedModule module(ModuleCopy("Renamed", "[Filter]\nName=My Splitter\n"));
    ASSERT_EQ(module.Register(), S_OK);
    EXPECT_EQ(StringValue(ClassKey(CLSID_VTFLVSplitter), nullptr), WideString(WIDE("My Splitter")));
    EXPECT_EQ(StringValue(kMapperInstances + GuidText(CLSID_VTFLVSplitter), WIDE("FriendlyName")),
              WideString(WIDE("My Splitter")));
}

TEST_F(RegistrationTest, IniFileChangesTheClassIdentifier) {
    // The identifier is written without braces, the form the module accepts; the braced form is
    // among the refused values in the next test.
    LoadedModule module(
        ModuleCopy("NewId", "[Filter]\nGuid=01234567-89AB-CDEF-0123-456789ABCDEF\n"));
    IClassFactory* factory = nullptr;
    // The INI identifier replaces the built-in one and is no second name for it: the built-in
    // class must be unknown to this copy. This call yields no object, so there is nothing to
    // release before `factory` is used again.
    EXPECT_EQ(module.GetClassObject(CLSID_VTFLVSplitter, IID_IClassFactory,
                                    reinterpret_cast<void**>(&factory)),
              CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(
        module.GetClassObject(kIniClass, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
        S_OK);
    factory->Release();
    ASSERT_EQ(module.Register(), S_OK);
    EXPECT_TRUE(KeyExists(ClassKey(kIniClass)));
    EXPECT_FALSE(KeyExists(ClassKey(CLSID_VTFLVSplitter)));
    EXPECT_TRUE(KeyExists(kMapperInstances + GuidText(kIniClass)));
}

TEST_F(RegistrationTest, IniGuidThatDoesNotFitOrParseKeepsTheIdentifier) {
    // Each value fails in its own way: braces make the text 38 characters instead of 36, the
    // second has the right length but ends in X, which is no hex digit, and the third is far too
    // short. In each case the built-in class must still be served.
    for (const char* value : {"{01234567-89AB-CDEF-0123-456789ABCDEF}",
                              "01234567-89AB-CDEF-0123-456789ABCDEX", "short"}) {
        LoadedModule module(ModuleCopy("BadId", std::string("[Filter]\nGuid=") + value + "\n"));
        IClassFactory* factory = nullptr;
        ASSERT_EQ(module.GetClassObject(CLSID_VTFLVSplitter, IID_IClassFactory,
                                        reinterpret_cast<void**>(&factory)),
                  S_OK)
            << value;
        factory->Release();
    }
}

TEST_F(RegistrationTest, IniFileKeepsTheFilterOutOfTheMapperOrChangesItsMerit) {
    {
        // AMFILTER=0 holds back only the mapper entry. The class and the check bytes are still
        // registered, and the Merit given beside it has no entry to go into.
        LoadedModule module(ModuleCopy("NoMapper", "[Filter]\nAMFILTER=0\nMerit=5\n"));
        ASSERT_EQ(module.Register(), S_OK);
        EXPECT_TRUE(KeyExists(ClassKey(CLSID_VTFLVSplitter)));
        EXPECT_TRUE(KeyExists(FlvStreamKey()));
        EXPECT_FALSE(KeyExists(kMapperInstances + GuidText(CLSID_VTFLVSplitter)));
    }
    // The first copy's keys are still in the registry, but it left no mapper entry, so the one
    // found below was made by this registration.
    LoadedModule module(ModuleCopy("Merit", "[Filter]\nAMFILTER=1\nMerit=2097152\n"));
    ASSERT_EQ(module.Register(), S_OK);
    const auto entry = kMapperInstances + GuidText(CLSID_VTFLVSplitter);
    ASSERT_TRUE(KeyExists(entry));
    const auto merit = StringValue(entry, WIDE("Merit"));
    ASSERT_TRUE(merit.has_value());
    // 2097152 is 0x200000, and the merit is stored as hexadecimal text. Searching for the digits
    // leaves prefix and padding open, and a decimal 2097152 would not match.
    EXPECT_NE(merit->find(WIDE("200000")), WideString::npos);
}

// Name and AMFILTER count only under [Filter]. The same keys in another section must leave both
// the default name and the mapper entry as they are.
TEST_F(RegistrationTest, IniInAnotherSectionChangesNothing) {
    LoadedModule module(ModuleCopy("Other", "[Splitter]\nName=Ignored\nAMFILTER=0\n"));
    ASSERT_EQ(module.Register(), S_OK);
    EXPECT_EQ(StringValue(ClassKey(CLSID_VTFLVSplitter), nullptr),
              WideString(WIDE("Vantrel FLV Splitter")));
    EXPECT_TRUE(KeyExists(kMapperInstances + GuidText(CLSID_VTFLVSplitter)));
}

TEST_F(RegistrationTest, CorruptRegistryIsRefusedAndLeftAlone) {
    const std::string corrupt = "this is not a registry file\n[HKEY_CLASSES_ROOT\\broken\n";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the module reads it.
    std::ofstream(registryFile) << corrupt;
    LoadedModule module(ModuleFile());
    // Any failure code will do. What matters is that Register gives up before it writes, since
    // saving a half-understood registry would lose what could not be parsed.
    EXPECT_TRUE(FAILED(module.Register()));
    std::ifstream in(registryFile);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, corrupt);
}

} // namespace
