/*
 * Converts a filter between three forms: the structures passed at registration, a MapperFilter in
 * memory and readable values in a registry key. FilterFromRegistration checks counts and pointers
 * and copies everything, so the MapperFilter keeps no pointer into the caller's data.
 * WriteFilterEntry and ReadFilterEntry store it and load it back, pin by pin, through WritePin and
 * ReadPin. Both directions share the value names and number formats, so a change to one side needs
 * the matching change on the other.
 */
#include "platform/mapper/filter_entry.h"

#include "platform/registry/registry.h"

#include <cstdio>
#include <string_view>

namespace {

constexpr std::u16string_view kClsidValue = u"CLSID";
constexpr std::u16string_view kNameValue = u"FriendlyName";
constexpr std::u16string_view kMeritValue = u"Merit";
constexpr std::u16string_view kPinsKey = u"Pins";
constexpr std::u16string_view kPinName = u"Name";
constexpr std::u16string_view kPinDirection = u"Direction";
constexpr std::u16string_view kPinRendered = u"Rendered";
constexpr std::u16string_view kPinZero = u"Zero";
constexpr std::u16string_view kPinMany = u"Many";
constexpr std::u16string_view kPinInstances = u"Instances";
constexpr std::u16string_view kPinConnectsToFilter = u"ConnectsToFilter";
constexpr std::u16string_view kPinConnectsToPin = u"ConnectsToPin";
constexpr std::u16string_view kPinCategory = u"Category";
constexpr std::u16string_view kTypePrefix = u"Type";
constexpr std::u16string_view kMediumPrefix = u"Medium";
constexpr std::u16string_view kInput = u"Input";
constexpr std::u16string_view kOutput = u"Output";
// Two braces, four hyphens and 32 hex digits.
constexpr std::size_t kGuidTextLength = 38;

// Widens char by char, which is right only for ASCII such as the digits made here.
std::u16string Ascii(const char* text) {
    std::u16string wide;
    for (; *text != 0; ++text) {
        wide.push_back(static_cast<char16_t>(*text));
    }
    return wide;
}

// "000", "001", ...: three digits keep the name order the numeric order.
std::u16string Numbered(std::u16string_view prefix, std::size_t index) {
    // Lists taken from a registration end at index 999, so three digits are enough; snprintf would
    // cut off text beyond seven characters.
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03zu", index);
    return std::u16string(prefix) + Ascii(digits);
}

std::u16string HexDword(DWORD value) {
    char text[16];
    // Padded to eight digits, so 0x800001 is written as 0x00800001, a form ParseDwordText reads
    // back.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return Ascii(text);
}

void SetString(RegistryKey& key, std::u16string_view name, std::u16string_view text) {
    key.SetValue(name, REG_SZ, StringValueData(text));
}

std::optional<std::u16string> GetString(const RegistryKey& key, std::u16string_view name) {
    const RegistryValue* value = key.FindValue(name);
    std::u16string text;
    // A missing value and one that does not convert to a string look the same to callers.
    if (value == nullptr || !StringFromValue(*value, text)) {
        return std::nullopt;
    }
    return text;
}

bool ParseGuid(std::u16string_view text, GUID& guid) {
    if (text.size() != kGuidTextLength) {
        return false;
    }
    // CLSIDFromString needs a terminator, which a view of one field inside a longer text does not
    // have.
    const std::u16string terminated(text);
    return CLSIDFromString(terminated.c_str(), &guid) == S_OK;
}

std::optional<GUID> GetGuid(const RegistryKey& key, std::u16string_view name) {
    GUID guid{};
    const auto text = GetString(key, name);
    if (!text || !ParseGuid(*text, guid)) {
        return std::nullopt;
    }
    return guid;
}

// Splits "a b c" at single spaces.
std::vector<std::u16string_view> Fields(std::u16string_view text) {
    std::vector<std::u16string_view> fields;
    while (true) { // each pass consumes one field and its separator
        const std::size_t space = text.find(u' ');
        // Two spaces in a row give an empty field, and an empty text gives one empty field. Loose
        // spacing therefore fails either the field count or the parsing in ParseType and
        // ParseMedium.
        fields.push_back(text.substr(0, space));
        if (space == std::u16string_view::npos) {
            return fields;
        }
        text.remove_prefix(space + 1);
    }
}

bool ParseType(std::u16string_view text, MapperPinType& type) {
    const auto fields = Fields(text);
    // On failure `type` may already hold the first GUID, so it is usable only when this returns
    // true.
    return fields.size() == 2 && ParseGuid(fields[0], type.major) &&
           ParseGuid(fields[1], type.minor);
}

bool ParseMedium(std::u16string_view text, REGPINMEDIUM& medium) {
    const auto fields = Fields(text);
    return fields.size() == 3 && ParseGuid(fields[0], medium.clsMedium) &&
           ParseDwordText(fields[1], medium.dw1) && ParseDwordText(fields[2], medium.dw2);
}

bool HasPrefix(std::u16string_view text, std::u16string_view prefix) {
    // The text must be longer than the prefix, so a bare "Type" does not match; what follows is
    // not checked to be a number.
    return text.size() > prefix.size() && RegistryNamesEqual(text.substr(0, prefix.size()), prefix);
}

void WritePin(RegistryKey& key, const MapperPin& pin) {
    if (!pin.name.empty()) {
        SetString(key, kPinName, pin.name);
    }
    SetString(key, kPinDirection, pin.output ? kOutput : kInput);
    SetString(key, kPinRendered, pin.rendered ? u"1" : u"0");
    SetString(key, kPinZero, pin.zero ? u"1" : u"0");
    SetString(key, kPinMany, pin.many ? u"1" : u"0");
    // Zero is left out because ReadPin falls back to 0 when the value is absent.
    if (pin.instances != 0) {
        SetString(key, kPinInstances, Ascii(std::to_string(pin.instances).c_str()));
    }
    if (pin.connectsToFilter) {
        SetString(key, kPinConnectsToFilter, GuidText(*pin.connectsToFilter));
    }
    if (pin.connectsToPin) {
        SetString(key, kPinConnectsToPin, *pin.connectsToPin);
    }
    if (pin.category) {
        SetString(key, kPinCategory, GuidText(*pin.category));
    }
    for (std::size_t i = 0; i < pin.types.size(); ++i) {
        SetString(key, Numbered(kTypePrefix, i),
                  GuidText(pin.types[i].major) + u" " + GuidText(pin.types[i].minor));
    }
    for (std::size_t i = 0; i < pin.mediums.size(); ++i) {
        const REGPINMEDIUM& medium = pin.mediums[i];
        SetString(key, Numbered(kMediumPrefix, i),
                  GuidText(medium.clsMedium) + u" " + HexDword(medium.dw1) + u" " +
                      HexDword(medium.dw2));
    }
}

bool Flag(const RegistryKey& key, std::u16string_view name) {
    // Only the exact text "1" is true; a missing value or "yes" reads as false.
    return GetString(key, name) == std::u16string(u"1");
}

MapperPin ReadPin(const RegistryKey& key) {
    MapperPin pin;
    pin.name = GetString(key, kPinName).value_or(std::u16string());
    const auto direction = GetString(key, kPinDirection);
    // Anything other than "Output", a missing direction included, makes an input pin.
    pin.output = direction && RegistryNamesEqual(*direction, kOutput);
    pin.rendered = Flag(key, kPinRendered);
    pin.zero = Flag(key, kPinZero);
    pin.many = Flag(key, kPinMany);
    DWORD instances = 0;
    if (const auto text = GetString(key, kPinInstances); text && ParseDwordText(*text, instances)) {
        pin.instances = instances;
    }
    pin.connectsToFilter = GetGuid(key, kPinConnectsToFilter);
    pin.connectsToPin = GetString(key, kPinConnectsToPin);
    pin.category = GetGuid(key, kPinCategory);
    for (const auto& [name, value] : key.Values()) { // in name order: Type000, Type001, ...
        std::u16string text;
        if (!StringFromValue(value, text)) {
            continue;
        }
        // Fresh for each value, since a failed parse can leave them half filled.
        MapperPinType type{};
        REGPINMEDIUM medium{};
        // Values such as Direction match neither prefix and are passed over; the number in the
        // name affects only the order.
        if (HasPrefix(name, kTypePrefix) && ParseType(text, type)) {
            pin.types.push_back(type);
        } else if (HasPrefix(name, kMediumPrefix) && ParseMedium(text, medium)) {
            pin.mediums.push_back(medium);
        }
    }
    return pin;
}

GUID GuidOrNull(const CLSID* guid) {
    // The stored text needs both GUIDs of a pair, so a missing one is written as GUID_NULL.
    return guid != nullptr ? *guid : GUID_NULL;
}

HRESULT TypesFrom(UINT count, const REGPINTYPES* types, std::vector<MapperPinType>& out) {
    // The count is limited before the array is touched, so an absurd count cannot drive the loop.
    if (count > kMaxMapperListLength) {
        return E_INVALIDARG;
    }
    if (count > 0 && types == nullptr) {
        return E_POINTER;
    }
    for (UINT i = 0; i < count; ++i) {
        out.push_back({GuidOrNull(types[i].clsMajorType), GuidOrNull(types[i].clsMinorType)});
    }
    return S_OK;
}

HRESULT PinFrom(const REGFILTERPINS& source, MapperPin& pin) {
    // A string cannot be built from a null pointer; without a name the field stays empty and
    // WritePin omits it.
    if (source.strName != nullptr) {
        pin.name = source.strName;
    }
    pin.output = source.bOutput != FALSE;
    pin.rendered = source.bRendered != FALSE;
    pin.zero = source.bZero != FALSE;
    pin.many = source.bMany != FALSE;
    if (source.clsConnectsToFilter != nullptr) {
        pin.connectsToFilter = *source.clsConnectsToFilter;
    }
    if (source.strConnectsToPin != nullptr) {
        pin.connectsToPin = std::u16string(source.strConnectsToPin);
    }
    return TypesFrom(source.nMediaTypes, source.lpMediaType, pin.types);
}

// Sets no name and no connection target, while the overload above sets no instances, category or
// mediums. Fields left alone keep the defaults of a new MapperPin.
HRESULT PinFrom(const REGFILTERPINS2& source, MapperPin& pin) {
    pin.output = (source.dwFlags & REG_PINFLAG_B_OUTPUT) != 0;
    pin.rendered = (source.dwFlags & REG_PINFLAG_B_RENDERER) != 0;
    pin.zero = (source.dwFlags & REG_PINFLAG_B_ZERO) != 0;
    pin.many = (source.dwFlags & REG_PINFLAG_B_MANY) != 0;
    pin.instances = source.cInstances;
    if (source.clsPinCategory != nullptr) {
        pin.category = *source.clsPinCategory;
    }
    if (source.nMediums > kMaxMapperListLength) {
        return E_INVALIDARG;
    }
    if (source.nMediums > 0 && source.lpMedium == nullptr) {
        return E_POINTER;
    }
    // Both checks must come first, as this reads the whole array; with a count of 0 a null pointer
    // gives an empty range.
    pin.mediums.assign(source.lpMedium, source.lpMedium + source.nMediums);
    return TypesFrom(source.nMediaTypes, source.lpMediaType, pin.types);
}

// Serves both registration versions: the element type selects the PinFrom overload.
template <typename Pin>
HRESULT PinsFrom(ULONG count, const Pin* pins, std::vector<MapperPin>& out) {
    if (count > kMaxMapperListLength) {
        return E_INVALIDARG;
    }
    if (count > 0 && pins == nullptr) {
        return E_POINTER;
    }
    out.resize(count);
    for (ULONG i = 0; i < count; ++i) {
        const HRESULT hr = PinFrom(pins[i], out[i]);
        if (FAILED(hr)) {
            // The pins converted so far stay in `out`, so the result must be discarded on failure.
            return hr;
        }
    }
    return S_OK;
}

} // namespace

RegistryPath InstancePath(REFCLSID category, std::u16string_view instance) {
    return {u"CLSID", GuidText(category), u"Instance", std::u16string(instance)};
}

bool ParseDwordText(std::u16string_view text, DWORD& merit) {
    unsigned base = 10;
    // "0x" alone is too short to count as hex and then fails as decimal at the x.
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Leading zeros count towards the length, so eleven decimal digits are refused even when the
    // value is small. The limits also keep the sum below far from overflowing 64 bits.
    if (text.empty() || text.size() > (base == 16 ? 8u : 10u)) {
        return false;
    }
    unsigned long long value = 0;
    for (const char16_t c : text) {
        // 16 is no digit in either base, so an unknown character fails the check below, as does a
        // letter in a decimal number.
        unsigned digit = 16;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        }
        if (digit >= base) {
            return false;
        }
        // "0x1F" goes 0 * 16 + 1 = 1, then 1 * 16 + 15 = 31.
        value = value * base + digit;
    }
    // Ten decimal digits can exceed 32 bits: 4294967296 passes the length check and is refused
    // here.
    if (value > 0xFFFFFFFFull) {
        return false;
    }
    merit = static_cast<DWORD>(value);
    return true;
}

HRESULT FilterFromRegistration(REFCLSID clsid, LPCWSTR name, const REGFILTER2& data,
                               MapperFilter& filter) {
    filter.clsid = clsid;
    filter.name = name;
    filter.merit = data.dwMerit;
    // Needed before PinsFrom, whose resize would keep old pins, and PinFrom does not overwrite
    // every field.
    filter.pins.clear();
    // The version tells which member of the structure's union is valid, so it is tested before
    // either array is read.
    if (data.dwVersion == 1) {
        return PinsFrom(data.cPins, data.rgPins, filter.pins);
    }
    if (data.dwVersion == 2) {
        return PinsFrom(data.cPins2, data.rgPins2, filter.pins);
    }
    return E_INVALIDARG;
}

void WriteFilterEntry(RegistryKey& instance, const MapperFilter& filter) {
    // Without clearing, registering a filter again with one pin instead of three would leave the
    // old pins 001 and 002 behind.
    instance.ClearValues();
    instance.ClearSubKeys();
    SetString(instance, kClsidValue, GuidText(filter.clsid));
    SetString(instance, kNameValue, filter.name);
    SetString(instance, kMeritValue, HexDword(filter.merit));
    if (filter.pins.empty()) {
        return;
    }
    // AddSubKey reports through this whether the key was new; after the clearing above the answer
    // is not needed.
    bool created = false;
    RegistryKey& pins = instance.AddSubKey(kPinsKey, created);
    for (std::size_t i = 0; i < filter.pins.size(); ++i) {
        WritePin(pins.AddSubKey(Numbered(u"", i), created), filter.pins[i]);
    }
}

bool ReadFilterEntry(const RegistryKey& instance, MapperFilter& filter) {
    const auto clsid = GetGuid(instance, kClsidValue);
    const auto merit = GetString(instance, kMeritValue);
    // ParseDwordText runs last and writes only on success, so a false result leaves `filter`
    // untouched.
    if (!clsid || !merit || !ParseDwordText(*merit, filter.merit)) {
        return false;
    }
    filter.clsid = *clsid;
    filter.name = GetString(instance, kNameValue).value_or(std::u16string());
    filter.pins.clear();
    if (const RegistryKey* pins = instance.FindSubKey(kPinsKey)) {
        // Key names are not parsed: with only 000 and 002 present, the filter has two pins, at
        // indexes 0 and 1.
        for (const auto& [name, pin] : pins->SubKeys()) {
            filter.pins.push_back(ReadPin(*pin));
        }
    }
    return true;
}
