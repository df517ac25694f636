// The filter-mapper entry of a registered module, value by value, against the filter's
// published setup: merit, pins and their directions and flags, and the media types in order.
#include "flv/flv_splitter.h"
#include "platform/sdk/media_guids.h"
#include "tests/module/module_fixture.h"

namespace {

// Registers the built module in the temporary registry and compares the filter mapper's entry with
// a table of expected strings, one row per value. Rows without a value assert absence, which
// StringValue reports as nullopt.
struct ExpectedValue {
    const char* subKey; // below the instance key
    const char* name;
    std::optional<std::string> value; // nullopt: the value must be absent
};

using MapperEntryTest = ModuleTest;

TEST_F(MapperEntryTest, MapperEntryHoldsTheFiltersSetupFieldByField) {
    LoadedModule module(ModuleFile());
    ASSERT_EQ(module.Register(), S_OK);
    // The entry sits under the filter category's Instance key, named by the filter's class
    // identifier.
    const WideString instance = WIDE("CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\") +
                                GuidText(CLSID_VTFLVSplitter);
    const std::string stream = "{E436EB83-524F-11CE-9F53-0020AF0BA770}";
    const std::string flv = "{F2FAC0F1-3852-4670-AAC0-9051D400AC54}";
    const std::string null = "{00000000-0000-0000-0000-000000000000}";
    // The absent rows close the lists: no Type002 means the input pin has two media types and no
    // more, and no Type000 on pin 001 means the output pin registers none.
    const ExpectedValue expected[] = {
        {"", "CLSID", "{6B1E42A7-3C58-4F0D-9A21-7E84C3D5B0F6}"},
        {"", "FriendlyName", "Vantrel FLV Splitter"},
        {"", "Merit", "0x00800001"},
        {"\\Pins\\000", "Name", "Input"},
        {"\\Pins\\000", "Direction", "Input"},
        {"\\Pins\\000", "Rendered", "0"},
        {"\\Pins\\000", "Zero", "0"},
        {"\\Pins\\000", "Many", "0"},
        {"\\Pins\\000", "Type000", stream + " " + flv},
        {"\\Pins\\000", "Type001", stream + " " + null},
        {"\\Pins\\000", "Type002", std::nullopt},
        {"\\Pins\\001", "Name", "Output"},
        {"\\Pins\\001", "Direction", "Output"},
        {"\\Pins\\001", "Rendered", "0"},
        {"\\Pins\\001", "Zero", "0"},
        {"\\Pins\\001", "Many", "0"},
        {"\\Pins\\001", "Type000", std::nullopt},
        {"\\Pins\\002", "Name", std::nullopt},
    };
    for (const auto& e : expected) {
        const WideString name = Wide(e.name);
        const auto value = StringValue(instance + Wide(e.subKey), name.c_str());
        // StringValue also gives nullopt for a value that is not REG_SZ, so a number stored as a
        // DWORD fails its row.
        EXPECT_EQ(value, e.value ? std::optional(Wide(*e.value)) : std::nullopt)
            << e.subKey << " " << e.name;
    }
    // A missing value does not prove a missing key, so the absence of a third pin is checked on
    // the key itself.
    EXPECT_FALSE(KeyExists(instance + WIDE("\\Pins\\002")));
}

} // namespace
