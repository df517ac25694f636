// The registration routine's calls on the filter mapper, seen by a mapper that records them.
// This binary links the base classes without the system classes, so the recording mapper is
// the one CoCreateInstance finds.
#include "platform/baseclasses/server_registration.h"
#include "platform/com/builtin_classes.h"
#include "platform/sdk/filter_mapper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Both globals are filled by the mapper during RegisterModuleServers and read by the test
// afterwards, since the test does not itself hold the object the routine calls.
std::vector<std::string> g_calls;
REGFILTER2 g_registered{};

// One object for the whole test binary, so its references are not counted.
class RecordingMapper final : public IFilterMapper2 {
public:
    // Has the shape of a class creation function, but every call returns the same static object,
    // built on first use and alive until the process ends. The outer unknown is ignored, so
    // aggregation is not supported.
    static IUnknown* Create(LPUNKNOWN, HRESULT* phr) {
        static RecordingMapper mapper;
        *phr = S_OK;
        return &mapper;
    }
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IFilterMapper2)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IFilterMapper2*>(this);
        return S_OK;
    }
    // Constant counts that never reach zero: callers can balance their references as usual and
    // nothing is deleted.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateCategory(REFCLSID, DWORD, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP UnregisterFilter(const CLSID* category, LPCOLESTR instance,
                                  REFCLSID filter) override {
        // The plain word "unregister" stands for the expected call: no category, no instance name
        // and the class kFilter. Each departure adds text, so one string comparison in the test
        // checks the arguments as well as the order.
        g_calls.push_back(std::string("unregister") +
                          (category || instance ? " with a category" : "") +
                          (IsEqualCLSID(filter, kFilter) ? "" : " of another class"));
        // Answers as if the filter had no entry yet, as on a first registration. The test thereby
        // also shows that the routine treats this failure as harmless and goes on to register.
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    STDMETHODIMP RegisterFilter(REFCLSID filter, LPCWSTR, IMoniker**, const CLSID* category,
                                LPCOLESTR instance, const REGFILTER2* data) override {
        g_calls.push_back(std::string("register") +
                          (category || instance ? " with a category" : "") +
                          (IsEqualCLSID(filter, kFilter) ? "" : " of another class"));
        // Copies the structure but not what it points to, so rgPins keeps the address the routine
        // passed; the test compares that address with kPins.
        g_registered = *data;
        return S_OK;
    }
    STDMETHODIMP EnumMatchingFilters(IEnumMoniker**, DWORD, BOOL, DWORD, BOOL, DWORD, const GUID*,
                                     const REGPINMEDIUM*, const CLSID*, BOOL, BOOL, DWORD,
                                     const GUID*, const REGPINMEDIUM*, const CLSID*) override {
        return E_NOTIMPL;
    }
    static constexpr CLSID kFilter = {
        0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};
};

const REGPINTYPES kTypes[] = {{&GUID_NULL, &GUID_NULL}};
const AMOVIESETUP_PIN kPins[] = {
    {nullptr, FALSE, FALSE, FALSE, FALSE, &GUID_NULL, nullptr, 1, kTypes},
};
const AMOVIESETUP_FILTER kSetup = {&RecordingMapper::kFilter, WIDE("Recorded"), 0x00600000, 1,
                                   kPins};
// The two null entries are the creation and initialisation functions. The test registers the class
// without creating an instance, so the identifier, the name and the setup data are enough.
const CFactoryTemplate kTemplates[] = {
    {WIDE("Recorded"), &RecordingMapper::kFilter, nullptr, nullptr, &kSetup},
};

TEST(ServerRegistrationOrder, TheMapperEntryIsUnregisteredBeforeItIsRegistered) {
    // The process id in the name keeps test processes running at the same time from sharing one
    // registry file.
    const auto registry = std::filesystem::temp_directory_path() /
                          ("vt-registration-order-" + std::to_string(::getpid()) + ".reg");
    ::setenv("VT_REGISTRY_FILE", registry.c_str(), 1);
    // Has to come before RegisterModuleServers, which obtains its mapper by this class identifier.
    ASSERT_EQ(RegisterBuiltinClass(CLSID_FilterMapper2, &RecordingMapper::Create), S_OK);

    ASSERT_EQ(RegisterModuleServers(kTemplates, 1, nullptr, true), S_OK);
    // Comparing the whole list also rules out repeated or additional calls, not just a wrong
    // order.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"unregister", "register"}));
    EXPECT_EQ(g_registered.dwMerit, 0x00600000u);
    EXPECT_EQ(g_registered.cPins, 1u);
    EXPECT_EQ(g_registered.rgPins, kPins);

    // Starts an empty record, so the next comparison sees only the calls of the unregistering run,
    // selected by false as the last argument.
    g_calls.clear();
    ASSERT_EQ(RegisterModuleServers(kTemplates, 1, nullptr, false), S_OK);
    // The mapper again reports that it found no entry, and unregistering must still return S_OK.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"unregister"}));
    std::filesystem::remove(registry);
}

} // namespace
