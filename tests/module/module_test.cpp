// The module's exports, its class factory and the filter it creates.
#include "flv/flv_splitter.h"
#include "platform/sdk/dshow_interfaces.h"
#include "tests/module/module_fixture.h"

namespace {

// Calls the built module through its exports and checks the export list, the class factory, and
// the filter's creation and lifetime. Interface pointers are raw and released by hand, because
// CanUnloadNow reports whether anything still holds the module. kOtherClass stands for a class the
// module does not serve.
constexpr CLSID kOtherClass = {0x01234567, 0x89AB, 0xCDEF, {1, 35, 69, 103, 137, 171, 205, 239}};

TEST_F(ModuleTest, ExportsExactlyTheFourEntryPoints) {
    LoadedModule module(ModuleFile());
    ASSERT_TRUE(module.Loaded());
    // LoadedModule does not give out its handle, so the test loads the file again and balances
    // that with its own FreeLibrary.
    HMODULE handle = LoadLibraryW(Wide(ModuleFile().string()).c_str());
    for (const char* name :
         {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"}) {
        EXPECT_NE(GetProcAddress(handle, name), nullptr) << name;
    }
    // These names must not be visible from outside the module.
    for (const char* name : {"ModuleGetClassObject", "CoCreateInstance", "RegCreateKeyExW"}) {
        SCOPED_TRACE(::testing::Message() << name);
        EXPECT_EQ(GetProcAddress(handle, name), nullptr) << name;
    }
    FreeLibrary(handle);
}

TEST_F(ModuleTest, ClassFactoryForTheFilterOnly) {
    LoadedModule module(ModuleFile());
    IClassFactory* factory = nullptr;
    ASSERT_EQ(module.GetClassObject(CLSID_VTFLVSplitter, IID_IClassFactory,
                                    reinterpret_cast<void**>(&factory)),
              S_OK);
    factory->Release();
    IUnknown* unknown = nullptr;
    ASSERT_EQ(module.GetClassObject(CLSID_VTFLVSplitter, IID_IUnknown,
                                    reinterpret_cast<void**>(&unknown)),
              S_OK);
    unknown->Release();
    // Starts non-null, so the null check below proves that the failed call cleared it.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(module.GetClassObject(CLSID_VTFLVSplitter, IID_IBaseFilter, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(module.GetClassObject(kOtherClass, IID_IClassFactory, &other),
              CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(ModuleTest, CreatesTheFilterAndRefusesBadAggregation) {
    LoadedModule module(ModuleFile());
    IClassFactory* factory = nullptr;
    ASSERT_EQ(module.GetClassObject(CLSID_VTFLVSplitter, IID_IClassFactory,
                                    reinterpret_cast<void**>(&factory)),
              S_OK);
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)),
              S_OK);
    CLSID clsid{};
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_VTFLVSplitter);
    // The filter and the factory are both still alive here.
    EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
    filter->Release();

    // COM lets an aggregated object be created only through IID_IUnknown, so asking for
    // IBaseFilter with an outer object must fail.
    IUnknown* outer = factory; // any unknown will do as the outer object here
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(outer, IID_IBaseFilter, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, nullptr), E_POINTER);

    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    // With the factory gone, the server lock alone keeps the module in use.
    factory->Release();
    EXPECT_EQ(module.CanUnloadNow(), S_FALSE); // the lock
    // The lock is undone through a newly obtained factory, which shows that it belongs to the
    // module and not to the factory that set it.
    IClassFactory* again = nullptr;
    module.GetClassObject(CLSID_VTFLVSplitter, IID_IClassFactory, reinterpret_cast<void**>(&again));
    again->LockServer(FALSE);
    again->Release();
    // S_OK needs the lock and every reference taken above to be gone, so a leak in the refused
    // creations would show here too.
    EXPECT_EQ(module.CanUnloadNow(), S_OK);
}

} // namespace
