// The filter mapper: registration entries, lookup by input type and merit, categories.
#include "platform/com/com_activation.h"
#include "platform/com/com_ptr.h"
#include "platform/sdk/com_memory.h"
#include "platform/sdk/filter_mapper.h"
#include "platform/sdk/media_guids.h"
#include "platform/sdk/property_bag.h"

#include "tests/platform/com/test_module.h"
#include "tests/platform/registry/registry_helpers.h"
#include "tests/platform/registry/temporary_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::u16string>;

// Class identifier under which most tests register their one filter. No test creates an object of
// it, so it needs no server entry; the version two test also uses it inside a medium and as a pin
// category that must not match.
constexpr CLSID kSplitter = {
    0x6B1E42A7, 0x3C58, 0x4F0D, {0x9A, 0x21, 0x7E, 0x84, 0xC3, 0xD5, 0xB0, 0xF6}};

// Gives each `n` its own identifier by adding it to the first field: 1 gives
// {70000001-1111-2222-0000-000000000001}. The text forms sort in the order of `n`, so filters
// registered with rising numbers are in the same order by key and by time.
CLSID FilterClass(int n) {
    return {0x70000000u + static_cast<DWORD>(n), 0x1111, 0x2222, {0, 0, 0, 0, 0, 0, 0, 1}};
}

// The buffer holds the 38 characters of a braced GUID and the terminating null. With less room
// StringFromGUID2 writes no usable text, and the returned string is built up to that null.
std::u16string Text(REFGUID guid) {
    OLECHAR text[39];
    StringFromGUID2(guid, text, 39);
    return text;
}

// Widens each char to one UTF-16 unit without decoding, so the text must be ASCII.
std::u16string Widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Key of the category that a registration lands in when it names none. An entry's key is this
// prefix followed by the instance name or, without one, by the text of the filter's class
// identifier.
const std::u16string kLegacyInstances =
    u"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\";

// One input pin of the given types and one output pin without types, as the splitter's
// setup record has them.
struct SetupRecord {
    // `data` points at `pins`, and `pins[0]` points into `types`, so a record must stay where it
    // was built while `data` is in use. A temporary passed to Register lives until the call has
    // returned, which is long enough.
    explicit SetupRecord(std::vector<AMOVIESETUP_MEDIATYPE> inputTypes, DWORD merit = 0x00800001)
        : types(std::move(inputTypes)) {
        pins[0] = {
            const_cast<LPWSTR>(u"Input"),    FALSE,       FALSE, FALSE, FALSE, &GUID_NULL, nullptr,
            static_cast<UINT>(types.size()), types.data()};
        // The second flag, TRUE here and FALSE for the pin above, is what makes this an output
        // pin. The type count of 0 goes with the null list; a count above 0 with a null list is
        // refused with E_POINTER.
        pins[1] = {const_cast<LPWSTR>(u"Output"),
                   FALSE,
                   TRUE,
                   FALSE,
                   FALSE,
                   &GUID_NULL,
                   nullptr,
                   0,
                   nullptr};
        // Version 1 selects the `cPins` and `rgPins` members of the union in REGFILTER2; version 2
        // would have the mapper read `cPins2` and `rgPins2` instead.
        data.dwVersion = 1;
        data.dwMerit = merit;
        data.cPins = 2;
        data.rgPins = pins;
    }
    std::vector<AMOVIESETUP_MEDIATYPE> types;
    AMOVIESETUP_PIN pins[2];
    REGFILTER2 data{};
};

// These entries hold pointers to the GUIDs, not copies. The null subtype of `kAnyStream` stands
// for every subtype in an inexact search, but matches like any other value in an exact one.
const AMOVIESETUP_MEDIATYPE kFlvStream = {&MEDIATYPE_Stream, &kSubtypeFlvStream};
const AMOVIESETUP_MEDIATYPE kAnyStream = {&MEDIATYPE_Stream, &GUID_NULL};

// Gives each test COM and a filter mapper. A test registers filters through the mapper and then
// looks at the outcome from two sides: the keys and values in the registry, and the monikers of a
// search, which Matching and NamesOf turn into a list of friendly names that can be compared in
// order.
class FilterMapperTest : public RegistryTest {
protected:
    void SetUp() override {
        // COM must be up before the mapper can be created. Asking for S_OK and not just success
        // also rejects S_FALSE, which would mean that the thread was still initialized from
        // elsewhere.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IFilterMapper2, reinterpret_cast<void**>(mapper.Receive())),
                  S_OK);
    }
    void TearDown() override {
        // The mapper has to be released while COM is still initialized. Left to the member's
        // destructor, the release would come after CoUninitialize.
        mapper.Reset();
        CoUninitialize();
    }

    // Without a category the entry goes to the legacy one. The helper passes no instance name, so
    // the key is named after `clsid`, and it asks for no moniker; tests that need either call the
    // mapper directly.
    HRESULT Register(REFCLSID clsid, const char16_t* name, const SetupRecord& record,
                     const CLSID* category = nullptr) {
        return mapper->RegisterFilter(clsid, name, nullptr, category, nullptr, &record.data);
    }

    // The friendly names of the filters with an input pin for (major, minor), in order.
    Names Matching(REFGUID major, REFGUID minor, BOOL exact, DWORD merit) {
        // One requested type is a pair of GUIDs, major then minor, so the count passed below is 1
        // although the array has two elements.
        const GUID types[] = {major, minor};
        ComPtr<IEnumMoniker> found;
        // A search that finds nothing still has to return S_OK with an enumerator, so the tests
        // that expect an empty list pass through this check too. The TRUE before the count asks
        // for an input pin; the later FALSE asks for no output pin.
        EXPECT_EQ(mapper->EnumMatchingFilters(found.Receive(), 0, exact, merit, TRUE, 1, types,
                                              nullptr, nullptr, FALSE, FALSE, 0, nullptr, nullptr,
                                              nullptr),
                  S_OK);
        return NamesOf(found.Get());
    }

    // Reads a string property through the moniker's property bag. Any failure, or a value that is
    // not a string, gives a marker text, so the caller's comparison fails with something readable
    // in place of a crash.
    static std::u16string Property(IMoniker* moniker, const char16_t* name) {
        ComPtr<IPropertyBag> bag;
        EXPECT_EQ(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                         reinterpret_cast<void**>(bag.Receive())),
                  S_OK);
        // Read looks at the variant it is given as well as filling it, so it must start as a valid
        // empty one.
        VARIANT value;
        VariantInit(&value);
        if (!bag || FAILED(bag->Read(name, &value, nullptr)) || value.vt != VT_BSTR) {
            return u"<unreadable>";
        }
        // The length comes from the BSTR itself, not from a search for a null. The copy must be
        // made before VariantClear frees the string.
        std::u16string text(value.bstrVal, SysStringLen(value.bstrVal));
        VariantClear(&value);
        return text;
    }

    // Collects names from the enumerator's current position and leaves it at the end, so a second
    // pass over the same enumerator needs a Reset. A null enumerator gives an empty list, which
    // lets Matching go on after a failed search.
    static Names NamesOf(IEnumMoniker* monikers) {
        Names names;
        ComPtr<IMoniker> moniker;
        while (monikers != nullptr && monikers->Next(1, moniker.Receive(), nullptr) == S_OK) {
            names.push_back(Property(moniker.Get(), u"FriendlyName"));
        }
        return names;
    }

    ComPtr<IFilterMapper2> mapper;
};

TEST_F(FilterMapperTest, RegistrationIsAReadableRegistryEntry) {
    const SetupRecord record({kFlvStream, kAnyStream});
    ComPtr<IMoniker> moniker;
    // Called directly because the test also needs the moniker, the fourth argument of which
    // Register has no equivalent.
    ASSERT_EQ(mapper->RegisterFilter(kSplitter, u"Vantrel FLV Splitter", moniker.Receive(), nullptr,
                                     nullptr, &record.data),
              S_OK);
    const std::u16string entry = kLegacyInstances + Text(kSplitter);
    EXPECT_EQ(GetStringAt(entry, u"FriendlyName"), u"Vantrel FLV Splitter");
    EXPECT_EQ(GetStringAt(entry, u"CLSID"), Text(kSplitter));
    EXPECT_EQ(GetStringAt(entry, u"Merit"), u"0x00800001");
    // Pins and their types are numbered with three digits in the order of the arrays: `kFlvStream`
    // becomes Type000 and `kAnyStream` Type001, each written as major type, space, subtype.
    EXPECT_EQ(GetStringAt(entry + u"\\Pins\\000", u"Name"), u"Input");
    EXPECT_EQ(GetStringAt(entry + u"\\Pins\\000", u"Direction"), u"Input");
    EXPECT_EQ(GetStringAt(entry + u"\\Pins\\000", u"Type000"),
              u"{E436EB83-524F-11CE-9F53-0020AF0BA770} {F2FAC0F1-3852-4670-AAC0-9051D400AC54}");
    EXPECT_EQ(GetStringAt(entry + u"\\Pins\\000", u"Type001"),
              u"{E436EB83-524F-11CE-9F53-0020AF0BA770} {00000000-0000-0000-0000-000000000000}");
    EXPECT_EQ(GetStringAt(entry + u"\\Pins\\001", u"Direction"), u"Output");

    ASSERT_TRUE(moniker);
    EXPECT_EQ(Property(moniker.Get(), u"FriendlyName"), u"Vantrel FLV Splitter");
    EXPECT_EQ(Property(moniker.Get(), u"CLSID"), Text(kSplitter));
    LPOLESTR displayName = nullptr;
    // The display name is built from the category and the instance name, here the text of the
    // class identifier. It is allocated for the caller, who frees it with CoTaskMemFree.
    ASSERT_EQ(moniker->GetDisplayName(nullptr, nullptr, &displayName), S_OK);
    EXPECT_EQ(std::u16string(displayName),
              u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\" + Text(kSplitter));
    CoTaskMemFree(displayName);
}

TEST_F(FilterMapperTest, FindsFiltersByInputTypeBestMeritFirst) {
    const AMOVIESETUP_MEDIATYPE anyVideo = {&MEDIATYPE_Video, &GUID_NULL};
    // The registrations are deliberately not in merit order: the best stream filter comes second.
    // The two filters of equal merit, 1 and 5, are expected in the order they were registered,
    // which is not the alphabetical order of their names.
    ASSERT_EQ(Register(FilterClass(1), u"normal flv", SetupRecord({kFlvStream}, MERIT_NORMAL)),
              S_OK);
    ASSERT_EQ(Register(FilterClass(2), u"preferred any stream",
                       SetupRecord({kAnyStream}, MERIT_PREFERRED + 1)),
              S_OK);
    ASSERT_EQ(Register(FilterClass(3), u"video", SetupRecord({anyVideo}, MERIT_PREFERRED)), S_OK);
    ASSERT_EQ(Register(FilterClass(4), u"unused flv", SetupRecord({kFlvStream}, MERIT_DO_NOT_USE)),
              S_OK);
    ASSERT_EQ(Register(FilterClass(5), u"also normal flv", SetupRecord({kFlvStream}, MERIT_NORMAL)),
              S_OK);
    // Makes a filter with a single output pin: the output pin is copied over the input pin, given
    // one type, and the pin count cut to 1. Its merit would put it high in every list below, so
    // its absence there shows that searches for an input pin pass over output pins.
    SetupRecord outputOnly({}, MERIT_PREFERRED);
    outputOnly.pins[0] = outputOnly.pins[1];
    outputOnly.pins[0].nMediaTypes = 1;
    outputOnly.pins[0].lpMediaType = &kFlvStream;
    outputOnly.data.cPins = 1;
    ASSERT_EQ(Register(FilterClass(6), u"flv source", outputOnly), S_OK);

    // The lowest merit is inclusive, so adding 1 to MERIT_DO_NOT_USE is what leaves out "unused
    // flv". The search from 0 further down brings it back, in last place.
    EXPECT_EQ(Matching(MEDIATYPE_Stream, kSubtypeFlvStream, FALSE, MERIT_DO_NOT_USE + 1),
              (Names{u"preferred any stream", u"normal flv", u"also normal flv"}));
    EXPECT_EQ(Matching(MEDIATYPE_Stream, kSubtypeFlvStream, TRUE, MERIT_DO_NOT_USE + 1),
              (Names{u"normal flv", u"also normal flv"}))
        << "an exact match takes GUID_NULL in a registration literally";
    EXPECT_EQ(Matching(MEDIATYPE_Stream, kSubtypeFlvStream, FALSE, 0),
              (Names{u"preferred any stream", u"normal flv", u"also normal flv", u"unused flv"}));
    // The video filter registered a null subtype, so an exact request for a specific subtype
    // misses it and the inexact one on the next line finds it.
    EXPECT_EQ(Matching(MEDIATYPE_Video, kSubtypeAvc1, TRUE, 0), (Names{}));
    EXPECT_EQ(Matching(MEDIATYPE_Video, kSubtypeAvc1, FALSE, 0), (Names{u"video"}));
    // The limit keeps merits 0x00800001 and 0x00800000 and drops the two normal filters at
    // 0x00600000. The wildcard works here although the search is exact, because it is in the
    // request and not in the registration.
    EXPECT_EQ(Matching(GUID_NULL, GUID_NULL, TRUE, MERIT_PREFERRED),
              (Names{u"preferred any stream", u"video"}))
        << "GUID_NULL in the request matches anything";

    // The reverse search: no input pin is asked for, and the type is given for an output pin. The
    // other filters do have output pins, but those are registered without types and so do not
    // match.
    const GUID flv[] = {MEDIATYPE_Stream, kSubtypeFlvStream};
    ComPtr<IEnumMoniker> sources;
    ASSERT_EQ(mapper->EnumMatchingFilters(sources.Receive(), 0, TRUE, 0, FALSE, 0, nullptr, nullptr,
                                          nullptr, FALSE, TRUE, 1, flv, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(NamesOf(sources.Get()), (Names{u"flv source"}));
}

TEST_F(FilterMapperTest, AMatchBindsToItsFilterThroughTheRegistry) {
    // The null value name writes the key's default value, the path of the module to load for this
    // class. No such entry is written for CLSID_AsyncReader, so its moniker must bind without one.
    ASSERT_EQ(SetStringAt(u"CLSID\\" + Text(kTestObjectClass) + u"\\InprocServer32", nullptr,
                          Widen(VT_TEST_MODULE)),
              ERROR_SUCCESS);
    ASSERT_EQ(Register(kTestObjectClass, u"module filter", SetupRecord({kFlvStream})), S_OK);
    // Merit 1 against the record's default of 0x00800001 fixes the order of the two matches, which
    // the indexes into `monikers` below rely on.
    ASSERT_EQ(Register(CLSID_AsyncReader, u"built-in filter", SetupRecord({kAnyStream}, 1)), S_OK);
    const GUID types[] = {MEDIATYPE_Stream, kSubtypeFlvStream};
    ComPtr<IEnumMoniker> found;
    ASSERT_EQ(mapper->EnumMatchingFilters(found.Receive(), 0, FALSE, 0, TRUE, 1, types, nullptr,
                                          nullptr, FALSE, FALSE, 0, nullptr, nullptr, nullptr),
              S_OK);
    // Asking for three with two available must give both and return S_FALSE; the count, not the
    // result, tells how many slots were filled.
    IMoniker* monikers[3] = {};
    ULONG fetched = 0;
    ASSERT_EQ(found->Next(3, monikers, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    // Next hands over a reference with each moniker. Attach takes it on, so the pointer releases
    // it when the test ends.
    ComPtr<IMoniker> moduleFilter = ComPtr<IMoniker>::Attach(monikers[0]);
    ComPtr<IMoniker> builtInFilter = ComPtr<IMoniker>::Attach(monikers[1]);

    ComPtr<ITestObject> object;
    EXPECT_EQ(moduleFilter->BindToObject(nullptr, nullptr, IID_ITestObject,
                                         reinterpret_cast<void**>(object.Receive())),
              S_OK);
    ComPtr<IBaseFilter> source;
    ASSERT_EQ(builtInFilter->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                          reinterpret_cast<void**>(source.Receive())),
              S_OK);
    // Reading the class back from the object shows that the moniker created the class it was
    // registered for and not just some filter.
    CLSID clsid{};
    EXPECT_EQ(source->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_AsyncReader));

    // The enumerator was at its end after Next. From the start, skipping 2 of 2 succeeds and lands
    // exactly at the end, and one more gives S_FALSE.
    EXPECT_EQ(found->Reset(), S_OK);
    EXPECT_EQ(found->Skip(2), S_OK);
    EXPECT_EQ(found->Skip(1), S_FALSE);
    ComPtr<IEnumMoniker> clone;
    ASSERT_EQ(found->Clone(clone.Receive()), S_OK);
    // Resetting the source after cloning shows that the two keep separate positions: the clone
    // stays at the end while the source lists both filters again.
    found->Reset();
    EXPECT_EQ(NamesOf(clone.Get()), (Names{})) << "the clone starts where the original stood";
    EXPECT_EQ(NamesOf(found.Get()), (Names{u"module filter", u"built-in filter"}));
}

TEST_F(FilterMapperTest, UnregisterRemovesTheEntryAndRegisterReplacesIt) {
    ASSERT_EQ(Register(kSplitter, u"Splitter", SetupRecord({kFlvStream, kAnyStream})), S_OK);
    // The whole registry file is kept as text, so the comparison after the second registration
    // catches duplicate keys and changed values alike, not just the ones a test would think to
    // read.
    const std::string once = ReadWholeFile(registry.File());
    ASSERT_EQ(Register(kSplitter, u"Splitter", SetupRecord({kFlvStream, kAnyStream})), S_OK);
    EXPECT_EQ(ReadWholeFile(registry.File()), once) << "registering twice changes nothing";

    // The arguments are category, instance name and class. The two nulls mean the legacy category
    // and the key named after the class, matching what Register wrote. Removing it a second time
    // must report that it is not there.
    EXPECT_EQ(mapper->UnregisterFilter(nullptr, nullptr, kSplitter), S_OK);
    EXPECT_FALSE(KeyExists(kLegacyInstances + Text(kSplitter)));
    EXPECT_EQ(mapper->UnregisterFilter(nullptr, nullptr, kSplitter),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Matching(MEDIATYPE_Stream, kSubtypeFlvStream, FALSE, 0), (Names{}));

    // The new record differs from the earlier one in name, merit and pin count, so each check
    // below can tell which registration it sees. With `cPins` at 1 the output pin in the array is
    // not written.
    SetupRecord inputOnly({kAnyStream}, MERIT_UNLIKELY);
    inputOnly.data.cPins = 1;
    ASSERT_EQ(Register(kSplitter, u"Renamed", inputOnly), S_OK);
    EXPECT_EQ(Matching(MEDIATYPE_Stream, kSubtypeFlvStream, FALSE, 0), (Names{u"Renamed"}));
    EXPECT_EQ(GetStringAt(kLegacyInstances + Text(kSplitter), u"Merit"), u"0x00400000");
    EXPECT_FALSE(KeyExists(kLegacyInstances + Text(kSplitter) + u"\\Pins\\001"))
        << "the old pins went with the old registration";
}

TEST_F(FilterMapperTest, RefusesMalformedRegistrations) {
    // Each step puts one fault into an otherwise good record and repairs it before the next, so
    // every error code belongs to a single cause.
    SetupRecord record({kFlvStream});
    EXPECT_EQ(mapper->RegisterFilter(kSplitter, u"x", nullptr, nullptr, nullptr, nullptr),
              E_POINTER);
    EXPECT_EQ(mapper->RegisterFilter(kSplitter, nullptr, nullptr, nullptr, nullptr, &record.data),
              E_POINTER);
    record.data.dwVersion = 3;
    EXPECT_EQ(Register(kSplitter, u"x", record), E_INVALIDARG);
    record.data.dwVersion = 1;
    // The array has two pins, so a count like this must be refused before the pins are read;
    // walking it would run far past the array.
    record.data.cPins = 100000;
    EXPECT_EQ(Register(kSplitter, u"x", record), E_INVALIDARG);
    record.data.cPins = 1;
    record.pins[0].lpMediaType = nullptr;
    EXPECT_EQ(Register(kSplitter, u"x", record), E_POINTER);
    // The list is put back so that the instance name is the only thing left to refuse. A backslash
    // in it would split the name into two nested keys.
    record.pins[0].lpMediaType = record.types.data();
    EXPECT_EQ(mapper->RegisterFilter(kSplitter, u"x", nullptr, nullptr, u"a\\b", &record.data),
              E_INVALIDARG)
        << "an instance name must be one key name";
    // Covers all the refusals above at once: the arguments are checked before anything is stored,
    // so not even the file comes into being.
    EXPECT_FALSE(std::filesystem::exists(registry.File())) << "nothing was written";
}

TEST_F(FilterMapperTest, VersionTwoPinsWithMediumsAndCategories) {
    const REGPINTYPES types[] = {{&MEDIATYPE_Stream, &kSubtypeFlvStream}};
    // `otherMedium` further down differs from this one in the last number alone, 3 instead of 2,
    // so a comparison that skipped that field would show up as a false match.
    const REGPINMEDIUM medium = {kSplitter, 1, 2};
    const CLSID pinCategory = FilterClass(99);
    // In this version the direction comes from a flag: the first pin lacks REG_PINFLAG_B_OUTPUT
    // and is therefore the input pin that the searches test. The second field is the instance
    // count, stored for the second pin as 3.
    const REGFILTERPINS2 pins[] = {
        {REG_PINFLAG_B_RENDERER, 0, 1, types, 1, &medium, &pinCategory},
        {REG_PINFLAG_B_OUTPUT | REG_PINFLAG_B_MANY, 3, 0, nullptr, 0, nullptr, nullptr},
    };
    REGFILTER2 data{};
    data.dwVersion = 2;
    data.dwMerit = MERIT_NORMAL;
    data.cPins2 = 2;
    data.rgPins2 = pins;
    // The instance name replaces the class identifier as the name of the key, so the reads below
    // and the final UnregisterFilter must give it too.
    ASSERT_EQ(
        mapper->RegisterFilter(kSplitter, u"renderer", nullptr, nullptr, u"Instance Name", &data),
        S_OK);
    EXPECT_EQ(GetStringAt(kLegacyInstances + u"Instance Name\\Pins\\001", u"Instances"), u"3");

    const GUID flv[] = {MEDIATYPE_Stream, kSubtypeFlvStream};
    const REGPINMEDIUM otherMedium = {kSplitter, 1, 3};
    struct Case {
        const REGPINMEDIUM* medium;
        const CLSID* category;
        BOOL render;
        Names expected;
    };
    // The type matches in every row. The first row also meets medium, category and rendering; in
    // the second the medium alone rules the filter out, and in the third the category alone. A
    // null pointer or FALSE sets no condition.
    const Case cases[] = {
        {&medium, &pinCategory, TRUE, {u"renderer"}},
        {&otherMedium, nullptr, FALSE, {}},
        {nullptr, &kSplitter, FALSE, {}},
    };
    for (const Case& each : cases) {
        // The row number is the distance from the start of the array, which works because `each`
        // is a reference to the element and not a copy.
        SCOPED_TRACE(::testing::Message() << "row " << &each - &cases[0]);
        ComPtr<IEnumMoniker> found;
        ASSERT_EQ(mapper->EnumMatchingFilters(found.Receive(), 0, TRUE, 0, TRUE, 1, flv,
                                              each.medium, each.category, each.render, FALSE, 0,
                                              nullptr, nullptr, nullptr),
                  S_OK);
        EXPECT_EQ(NamesOf(found.Get()), each.expected);
    }
    EXPECT_EQ(mapper->UnregisterFilter(nullptr, u"Instance Name", kSplitter), S_OK);
}

TEST_F(FilterMapperTest, CreatedCategoriesAreSearchedByTheirMerit) {
    const CLSID searched = FilterClass(50);
    const CLSID ignored = FilterClass(51);
    // The merit belongs to the category, not to its filters: a category at MERIT_DO_NOT_USE is not
    // searched even though the searches below accept merits from 0.
    ASSERT_EQ(mapper->CreateCategory(searched, MERIT_NORMAL, u"Searched"), S_OK);
    ASSERT_EQ(mapper->CreateCategory(ignored, MERIT_DO_NOT_USE, u"Ignored"), S_OK);
    ASSERT_EQ(Register(FilterClass(1), u"in searched", SetupRecord({kFlvStream}), &searched), S_OK);
    ASSERT_EQ(Register(FilterClass(2), u"in ignored", SetupRecord({kFlvStream}), &ignored), S_OK);
    // The same class as "in searched" under another name, so the name in the result tells which of
    // its two entries was reported.
    ASSERT_EQ(Register(FilterClass(1), u"also legacy", SetupRecord({kFlvStream})), S_OK);
    EXPECT_EQ(Matching(MEDIATYPE_Stream, kSubtypeFlvStream, TRUE, 0), (Names{u"also legacy"}))
        << "one filter is reported once, from the legacy category first";
    // The null category removes just the legacy entry. The one in the created category is then no
    // longer hidden by it and appears.
    EXPECT_EQ(mapper->UnregisterFilter(nullptr, nullptr, FilterClass(1)), S_OK);
    EXPECT_EQ(Matching(MEDIATYPE_Stream, kSubtypeFlvStream, TRUE, 0), (Names{u"in searched"}));
}

TEST_F(FilterMapperTest, TheOlderInterfaceWorksOnTheSameStore) {
    ComPtr<IFilterMapper> legacy;
    // Queries the same object for the older interface, so what one writes the other must find.
    ASSERT_EQ(mapper.As(IID_IFilterMapper, legacy), S_OK);
    const CLSID filter = FilterClass(7);
    EXPECT_EQ(legacy->RegisterPin(filter, u"In", FALSE, FALSE, FALSE, FALSE, GUID_NULL, nullptr),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
        << "no such filter yet";
    ASSERT_EQ(legacy->RegisterFilter(filter, u"legacy", MERIT_NORMAL), S_OK);
    ASSERT_EQ(legacy->RegisterPin(filter, u"In", FALSE, FALSE, FALSE, FALSE, GUID_NULL, nullptr),
              S_OK);
    // The pin was registered as "In", so this passes only if pin names are compared without regard
    // to case; "IN" further down relies on the same. "Out" was not registered and is not found.
    ASSERT_EQ(legacy->RegisterPinType(filter, u"in", MEDIATYPE_Stream, kSubtypeFlvStream), S_OK);
    EXPECT_EQ(legacy->RegisterPinType(filter, u"Out", MEDIATYPE_Stream, GUID_NULL),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // This interface registers filter and pins in separate calls, so registering the filter anew
    // may change its name but must not drop the pin and type added before.
    ASSERT_EQ(legacy->RegisterFilter(filter, u"legacy renamed", MERIT_NORMAL), S_OK);
    EXPECT_EQ(Matching(MEDIATYPE_Stream, kSubtypeFlvStream, TRUE, 0), (Names{u"legacy renamed"}))
        << "the pins stay when the filter is registered again";

    ComPtr<IEnumRegFilters> found;
    ASSERT_EQ(legacy->EnumMatchingFilters(found.Receive(), 0, TRUE, MEDIATYPE_Stream,
                                          kSubtypeFlvStream, FALSE, FALSE, GUID_NULL, GUID_NULL),
              S_OK);
    REGFILTER* entry = nullptr;
    ASSERT_EQ(found->Next(1, &entry, nullptr), S_OK);
    EXPECT_TRUE(IsEqualCLSID(entry->Clsid, filter));
    EXPECT_EQ(std::u16string(entry->Name), u"legacy renamed");
    // A single free releases the entry, and the name is not freed separately, so both must be
    // checked before this.
    CoTaskMemFree(entry);
    EXPECT_EQ(found->Next(1, &entry, nullptr), S_FALSE);

    // Without its input pin the filter no longer matches, yet it is still registered:
    // UnregisterFilter succeeds once after this and then reports that nothing is found.
    EXPECT_EQ(legacy->UnregisterPin(filter, u"IN"), S_OK);
    EXPECT_EQ(Matching(MEDIATYPE_Stream, kSubtypeFlvStream, TRUE, 0), (Names{}));
    EXPECT_EQ(legacy->UnregisterFilter(filter), S_OK);
    EXPECT_EQ(legacy->UnregisterFilter(filter), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    CLSID instance{};
    EXPECT_EQ(legacy->RegisterFilterInstance(filter, u"x", &instance), E_NOTIMPL);
}

TEST_F(FilterMapperTest, EditedEntriesAreReadWithCare) {
    // Three entries written by hand: one without a class identifier, one whose merit is not a
    // number, and a good one with its merit in decimal, 6291456, which is 0x00600000. The good
    // one's first type is unreadable; that type must be skipped without losing the pin, since the
    // match comes from the second.
    WriteWholeFile(registry.File(),
                   "Windows Registry Editor Version 5.00\n"
                   "[HKEY_CLASSES_ROOT\\CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\"
                   "NoClsid]\n"
                   "\"FriendlyName\"=\"no clsid\"\n\"Merit\"=\"0x00600000\"\n"
                   "[HKEY_CLASSES_ROOT\\CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\"
                   "BadMerit]\n"
                   "\"CLSID\"=\"{70000001-1111-2222-0000-000000000001}\"\n\"Merit\"=\"lots\"\n"
                   "[HKEY_CLASSES_ROOT\\CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\"
                   "Good]\n"
                   "\"CLSID\"=\"{70000002-1111-2222-0000-000000000001}\"\n"
                   "\"FriendlyName\"=\"good\"\n\"Merit\"=\"6291456\"\n"
                   "[HKEY_CLASSES_ROOT\\CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\"
                   "Good\\Pins\\000]\n"
                   "\"Type000\"=\"not a type\"\n"
                   "\"Type001\"=\"{E436EB83-524F-11CE-9F53-0020AF0BA770} "
                   "{F2FAC0F1-3852-4670-AAC0-9051D400AC54}\"\n");
    EXPECT_EQ(Matching(MEDIATYPE_Stream, kSubtypeFlvStream, TRUE, 0), (Names{u"good"}));
}

} // namespace
