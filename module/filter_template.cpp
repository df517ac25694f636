// The FLV splitter's factory template and its filter setup record.
#include "flv/flv_splitter.h"
#include "module/flv_module.h"
#include "module/splitter_settings.h"
#include "platform/sdk/filter_mapper.h"
#include "platform/sdk/media_guids.h"

namespace {

// The null subtype acts as a wildcard, so streams whose subtype is not known are offered too. The
// input pin below states the number of these entries, 2, by hand.
const AMOVIESETUP_MEDIATYPE kInputTypes[] = {
    {&MEDIATYPE_Stream, &kSubtypeFlvStream},
    {&MEDIATYPE_Stream, &GUID_NULL},
};

const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(WIDE("Input")), FALSE, FALSE, FALSE, FALSE, &GUID_NULL, nullptr, 2,
     kInputTypes},
    {const_cast<LPWSTR>(WIDE("Output")), FALSE, TRUE, FALSE, FALSE, &GUID_NULL, nullptr, 0,
     nullptr},
};

// One above the preferred merit, so the filter is tried before those registered at exactly that
// level.
constexpr DWORD kMerit = MERIT_PREFERRED + 1;

} // namespace

const AMOVIESETUP_FILTER kFlvSplitterSetup = {&CLSID_VTFLVSplitter, WIDE("Vantrel FLV Splitter"),
                                              kMerit, 2, kPins};

// Not const, because ApplyIniOverrides rewrites entries in place.
CFactoryTemplate g_Templates[] = {
    {kFlvSplitterSetup.strName, kFlvSplitterSetup.clsID, CreateConfiguredSplitter,
     ApplyIniOverrides, &kFlvSplitterSetup},
};
const int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
// Indexed together with g_Templates, so a new template needs a section at the same position.
const char* const g_TemplateSections[] = {"Filter"};
