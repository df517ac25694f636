// COM activation: built-in classes, module loading and unloading, errors, and threads.
#include "platform/com/builtin_classes.h"
#include "platform/com/com_activation.h"
#include "platform/com/com_ptr.h"
#include "platform/mapper/filter_mapper_object.h"
#include "platform/sdk/filter_mapper.h"
#include "platform/sdk/graph_interfaces.h"
#include "platform/sdk/media_guids.h"

#include "test_module.h"
#include "tests/platform/registry/registry_helpers.h"
#include "tests/platform/registry/temporary_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>

namespace {

// {8A1B5C7F-2D4E-4F21-9B3A-6C7D8E9F0A1B}: registered below as the tests need.
constexpr CLSID kOtherClass = {
    0x8A1B5C7F, 0x2D4E, 0x4F21, {0x9B, 0x3A, 0x6C, 0x7D, 0x8E, 0x9F, 0x0A, 0x1B}};
// {8A1B0000-2D4E-4F21-9B3A-6C7D8E9F0A1B} and on: made built in by one test.
constexpr CLSID kBuiltInTestClass = {
    0x8A1B0000, 0x2D4E, 0x4F21, {0x9B, 0x3A, 0x6C, 0x7D, 0x8E, 0x9F, 0x0A, 0x1B}};

// The buffer fits the registry form exactly: 32 hex digits, 4 hyphens, 2 braces and the terminator
// make 39 characters. StringFromGUID2 terminates the text, so the conversion to a string stops at
// the closing brace.
std::u16string Text(REFGUID guid) {
    OLECHAR text[39];
    StringFromGUID2(guid, text, 39);
    return text;
}

// Each char becomes one UTF-16 unit without decoding, so the text has to be ASCII.
std::u16string Widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// The null value name selects the key's default value, where COM looks for the module path.
// Registering a class again overwrites that path, which the error test uses to try several modules
// in turn. A failed ASSERT leaves only this helper; the calling test goes on.
void RegisterServer(REFCLSID clsid, const std::string& module) {
    ASSERT_EQ(SetStringAt(u"CLSID\\" + Text(clsid) + u"\\InprocServer32", nullptr, Widen(module)),
              ERROR_SUCCESS);
}

// RTLD_NOLOAD makes dlopen answer without loading anything: it yields a handle only if the module
// is already in the process. The reference it takes must be given back, or the query itself would
// keep the module loaded and the later unload checks would fail.
bool IsLoaded(const char* path) {
    void* handle = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        ::dlclose(handle); // RTLD_NOLOAD took a reference
    }
    return handle != nullptr;
}

// The cast to void** hides the type from the compiler, so iid must be the identifier of T.
template <typename T>
HRESULT Create(REFCLSID clsid, REFIID iid, ComPtr<T>& object) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid,
                            reinterpret_cast<void**>(object.Receive()));
}

class ComActivationTest : public RegistryTest {
protected:
    // S_OK rather than S_FALSE is demanded, so the thread must enter each test without an open
    // initialisation. TearDown closes the one opened here.
    void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); }
    void TearDown() override { CoUninitialize(); }
};

// A new thread has no initialisation of its own, whatever other tests did on the main thread.
TEST(ComActivationWithoutComTest, NeedsComOnTheCallingThread) {
    std::thread([] {
        // Starting from a non-null value lets the last check prove that the failed call cleared
        // the pointer.
        void* object = &object;
        EXPECT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IFilterMapper2, &object),
                  CO_E_NOTINITIALIZED);
        EXPECT_EQ(object, nullptr);
    }).join();
}

TEST_F(ComActivationTest, SystemClassesNeedNoRegistry) {
    ComPtr<IFilterMapper2> mapper2;
    EXPECT_EQ(Create(CLSID_FilterMapper2, IID_IFilterMapper2, mapper2), S_OK);
    ComPtr<IFilterMapper> mapper;
    EXPECT_EQ(Create(CLSID_FilterMapper, IID_IFilterMapper, mapper), S_OK);
    ComPtr<IGraphBuilder> graph;
    EXPECT_EQ(Create(CLSID_FilterGraph, IID_IGraphBuilder, graph), S_OK);
    ComPtr<IBaseFilter> source;
    EXPECT_EQ(Create(CLSID_AsyncReader, IID_IBaseFilter, source), S_OK);
    EXPECT_FALSE(registry.File().has_filename() && std::filesystem::exists(registry.File()))
        << "nothing was read from or written to the registry";

    // The graph serves here merely as some non-null outer object; asking for IFilterMapper2
    // instead of IUnknown is what gets the call refused.
    IUnknown* outer = graph.Get();
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterMapper2, outer, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                               &object),
              E_NOINTERFACE)
        << "an outer unknown comes only with IID_IUnknown";
}

TEST_F(ComActivationTest, MoreClassesCanBeBuiltIn) {
    // The table belongs to the process: a repeated run needs an identifier not used before.
    static DWORD runs = 0;
    CLSID builtIn = kBuiltInTestClass;
    // The first run registers 8A1B0000, a repeat in the same process 8A1B0001, so the first
    // registration below can return S_OK each time.
    builtIn.Data1 += runs++;
    EXPECT_EQ(RegisterBuiltinClass(builtIn, &CFilterMapper::CreateInstance), S_OK);
    EXPECT_EQ(RegisterBuiltinClass(builtIn, &CFilterMapper::CreateInstance), S_FALSE);
    EXPECT_EQ(RegisterBuiltinClass(builtIn, nullptr), E_INVALIDARG);
    ComPtr<IFilterMapper2> mapper;
    EXPECT_EQ(Create(builtIn, IID_IFilterMapper2, mapper), S_OK);
}

// Follows the module through its life: two objects share one load, each of them keeps it, a new
// load starts from fresh counters, and a server lock holds it with no object left.
TEST_F(ComActivationTest, AModuleIsLoadedOnceAndUnloadedOnlyWhenItAllows) {
    RegisterServer(kTestObjectClass, VT_TEST_MODULE);
    CoFreeUnusedLibraries(); // in case an earlier test of this process left it loaded
    ASSERT_FALSE(IsLoaded(VT_TEST_MODULE));

    ComPtr<ITestObject> first;
    ComPtr<ITestObject> second;
    ASSERT_EQ(Create(kTestObjectClass, IID_ITestObject, first), S_OK);
    ASSERT_EQ(Create(kTestObjectClass, IID_ITestObject, second), S_OK);
    // The counter is a static of the module, so 2 means that both creations asked the same loaded
    // image for a class object.
    EXPECT_EQ(second->ClassObjectRequests(), 2) << "the same load served both";

    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsLoaded(VT_TEST_MODULE)) << "its objects are alive";
    // One of the two objects is left, so DllCanUnloadNow still answers S_FALSE.
    first.Reset();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsLoaded(VT_TEST_MODULE));
    second.Reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded(VT_TEST_MODULE));

    ASSERT_EQ(Create(kTestObjectClass, IID_ITestObject, first), S_OK);
    // Had the old image stayed in memory, this third request would have been counted as 3.
    EXPECT_EQ(first->ClassObjectRequests(), 1) << "loaded anew";
    first.Reset();

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(kTestObjectClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(factory.Receive())),
              S_OK);
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    // A factory counts as a live object too. It has to go first, so that the lock alone can
    // explain why the module stays.
    factory.Reset();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsLoaded(VT_TEST_MODULE)) << "a server lock keeps it";
    // The lock count belongs to the module and not to a factory, so a second factory can undo what
    // the first one locked.
    ASSERT_EQ(CoGetClassObject(kTestObjectClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(factory.Receive())),
              S_OK);
    factory->LockServer(FALSE);
    factory.Reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded(VT_TEST_MODULE));
}

TEST_F(ComActivationTest, ReportsWhyAClassCannotBeMade) {
    const std::string missing = (registry.Directory() / "missing.ax").string();
    RegisterServer(kTestObjectClass, "platform_test_module.ax");
    ComPtr<IUnknown> object;
    EXPECT_EQ(Create(kTestObjectClass, IID_IUnknown, object), CO_E_DLLNOTFOUND)
        << "a relative path is not followed";
    RegisterServer(kTestObjectClass, missing);
    EXPECT_EQ(Create(kTestObjectClass, IID_IUnknown, object), CO_E_DLLNOTFOUND);
    // This file loads, but it lacks the entry point for class objects, hence a different error
    // from that of a missing file.
    RegisterServer(kTestObjectClass, VT_TEST_MODULE_WITHOUT_EXPORTS);
    EXPECT_EQ(Create(kTestObjectClass, IID_IUnknown, object), CO_E_ERRORINDLL);
    RegisterServer(kOtherClass, VT_TEST_MODULE);
    EXPECT_EQ(Create(kOtherClass, IID_IUnknown, object), CLASS_E_CLASSNOTAVAILABLE)
        << "the module's own answer";

    const CLSID unregistered = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    EXPECT_EQ(Create(unregistered, IID_IUnknown, object), REGDB_E_CLASSNOTREG);
    // The class key now exists but has no InprocServer32 below it, which gives the same answer as
    // no key at all.
    ASSERT_EQ(SetStringAt(u"CLSID\\" + Text(unregistered), nullptr, u"no server key"),
              ERROR_SUCCESS);
    EXPECT_EQ(Create(unregistered, IID_IUnknown, object), REGDB_E_CLASSNOTREG);
    void* raw = nullptr;
    // kOtherClass still has its in-process server registered from above, so it is the requested
    // context that finds nothing.
    EXPECT_EQ(CoCreateInstance(kOtherClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &raw),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(kOtherClass, nullptr, 0, IID_IUnknown, &raw), E_INVALIDARG);

    // The same class reached its module a few lines earlier. The new error shows that activation
    // reads the changed file again instead of relying on what it read before.
    WriteWholeFile(registry.File(), "not a registry\n");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Create(kOtherClass, IID_IUnknown, object), REGDB_E_READREGDB);
    ::testing::internal::GetCapturedStderr();
}

// Makes 4 x 20 = 80 creations while other threads may be unloading the module. A creation must
// succeed whether it finds the module loaded or has to load it again.
TEST_F(ComActivationTest, ThreadsCreateAndFreeAtOnce) {
    RegisterServer(kTestObjectClass, VT_TEST_MODULE);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
            for (int i = 0; i < 20; ++i) {
                ComPtr<ITestObject> object;
                EXPECT_EQ(Create(kTestObjectClass, IID_ITestObject, object), S_OK);
                object.Reset();
                // Whether this unloads depends on the objects other threads hold at that moment,
                // so nothing is checked here.
                CoFreeUnusedLibraries();
            }
            CoUninitialize();
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // With all threads joined no object is left, so this call must bring the module out if no
    // earlier one did.
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded(VT_TEST_MODULE));
}

} // namespace
