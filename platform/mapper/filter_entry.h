// A filter as the filter mapper stores it in the registry: one key per registration,
// HKEY_CLASSES_ROOT\CLSID\{category}\Instance\{instance}, with readable string values
// (the system stores a binary FilterData instead; this registry holds strings):
//
//   [...\Instance\{6B1E42A7-3C58-4F0D-9A21-7E84C3D5B0F6}]
//   "CLSID"="{6B1E42A7-3C58-4F0D-9A21-7E84C3D5B0F6}"
//   "FriendlyName"="Vantrel FLV Splitter"
//   "Merit"="0x00800001"
//
//   [...\Instance\{6B1E42A7-3C58-4F0D-9A21-7E84C3D5B0F6}\Pins\000]
//   "Name"="Input"                              (absent for unnamed pins)
//   "Direction"="Input"                         ("Input" or "Output")
//   "Rendered"="0"   "Zero"="0"   "Many"="0"     ("0" or "1")
//   "Instances"="2"                             (when not 0)
//   "ConnectsToFilter"="{...}"  "ConnectsToPin"="..."  "Category"="{...}"  (when given)
//   "Type000"="{major} {minor}"                 (one per media type, in order)
//   "Medium000"="{medium} 0x00000000 0x00000000"
//
// Pins are numbered in registration order, three digits. Reading tolerates a person's
// edits: a malformed type or medium is skipped; an entry without a parseable CLSID or merit
// is not a filter.
#pragma once

#include "platform/registry/registry_tree.h"
#include "platform/sdk/filter_mapper.h"

#include <optional>
#include <string>
#include <vector>

// The most pins, and media types or mediums per pin, that one registration may carry.
inline constexpr std::size_t kMaxMapperListLength = 1000;

struct MapperPinType {
    GUID major;
    GUID minor;
};

struct MapperPin {
    std::u16string name;
    bool output = false;
    bool rendered = false;
    bool zero = false;
    bool many = false;
    UINT instances = 0;
    std::optional<CLSID> connectsToFilter;
    std::optional<std::u16string> connectsToPin;
    std::optional<CLSID> category;
    std::vector<MapperPinType> types;
    std::vector<REGPINMEDIUM> mediums;
};

struct MapperFilter {
    CLSID clsid{};
    std::u16string name;
    DWORD merit = 0;
    std::vector<MapperPin> pins;
};

// The registry path of a registration below HKEY_CLASSES_ROOT.
RegistryPath InstancePath(REFCLSID category, std::u16string_view instance);

// A filter from RegisterFilter's arguments: E_POINTER for a missing array, E_INVALIDARG for
// an unknown version or a list longer than kMaxMapperListLength.
[[nodiscard]] HRESULT FilterFromRegistration(REFCLSID clsid, LPCWSTR name, const REGFILTER2& data,
                                             MapperFilter& filter);

// Replaces the key's content by the filter's.
void WriteFilterEntry(RegistryKey& instance, const MapperFilter& filter);
[[nodiscard]] bool ReadFilterEntry(const RegistryKey& instance, MapperFilter& filter);

// A hex ("0x...") or decimal 32-bit number, the whole text (merits, counts, medium words).
[[nodiscard]] bool ParseDwordText(std::u16string_view text, DWORD& merit);
