// The registered module found by a host and played through, and concurrent registration.
#include "flv/flv_splitter.h"
#include "platform/com/com_activation.h"
#include "platform/graph/filter_graph.h"
#include "platform/sdk/filter_mapper.h"
#include "platform/sdk/graph_interfaces.h"
#include "platform/sdk/media_guids.h"
#include "platform/sdk/moniker.h"
#include "platform/sink/sink_filter.h"
#include "platform/source/async_file_source.h"
#include "tests/module/module_fixture.h"
#include "tests/support/child_exit.h"

#include <atomic>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Uses the registered module the way a host does, then has two processes register at the same
// time. The first test goes from registration to the filter mapper, binds the splitter it finds,
// builds a graph around it and counts the samples that reach the sinks. The second checks that
// neither process overwrites the other's registry entries. ComThread keeps COM initialized on the
// thread for the first test.
class ComThread {
public:
    ComThread() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~ComThread() {
        // Unloads servers that are no longer in use while COM is still initialized.
        CoFreeUnusedLibraries();
        CoUninitialize();
    }
};

using ModuleGraphTest = ModuleTest;

TEST_F(ModuleGraphTest, HostFindsTheRegisteredSplitterAndPlaysAFileThroughIt) {
    {
        // The module is unloaded again at the end of this block, so from here on the splitter can
        // be reached only through what registration left in the registry.
        LoadedModule module(ModuleFile());
        ASSERT_EQ(module.Register(), S_OK);
    }
    // Declared before the interface pointers, so it is destroyed after they have released their
    // objects.
    ComThread com;

    // The filter mapper finds the splitter for an FLV byte stream.
    ComPtr<IFilterMapper2> mapper;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IFilterMapper2, reinterpret_cast<void**>(mapper.Receive())),
              S_OK);
    const GUID types[] = {MEDIATYPE_Stream, kSubtypeFlvStream};
    ComPtr<IEnumMoniker> found;
    // The 1 counts pairs, not GUIDs: types holds one major type with its subtype. The merit floor
    // just above MERIT_DO_NOT_USE shuts out filters that are not meant to be picked automatically.
    ASSERT_EQ(mapper->EnumMatchingFilters(found.Receive(), 0, FALSE, MERIT_DO_NOT_USE + 1, TRUE, 1,
                                          types, nullptr, nullptr, FALSE, FALSE, 0, nullptr,
                                          nullptr, nullptr),
              S_OK);
    ComPtr<IMoniker> moniker;
    ULONG fetched = 0;
    // Only the first match is taken, so the splitter has to rank first for this type.
    ASSERT_EQ(found->Next(1, moniker.Receive(), &fetched), S_OK);
    ComPtr<IBaseFilter> splitter;
    ASSERT_EQ(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                    reinterpret_cast<void**>(splitter.Receive())),
              S_OK);
    CLSID clsid{};
    splitter->GetClassID(&clsid);
    EXPECT_EQ(clsid, CLSID_VTFLVSplitter);

    // A graph around it: file source, splitter, a sink per output pin.
    ComPtr<CFilterGraph> graph;
    ASSERT_EQ(CFilterGraph::Create(graph), S_OK);
    ComPtr<IBaseFilter> source;
    const auto sample = Wide(std::string(VT_SAMPLE_FILE));
    ASSERT_EQ(graph->AddSourceFilter(sample.c_str(), WIDE("Source"), source.Receive()), S_OK);
    ASSERT_EQ(graph->AddFilter(splitter.Get(), WIDE("Splitter")), S_OK);
    ComPtr<IPin> sourceOut, splitterIn;
    ASSERT_EQ(source->FindPin(WIDE("Output"), sourceOut.Receive()), S_OK);
    ASSERT_EQ(splitter->FindPin(WIDE("Input"), splitterIn.Receive()), S_OK);
    // A null media type leaves the two pins to agree on one themselves.
    ASSERT_EQ(graph->ConnectDirect(sourceOut.Get(), splitterIn.Get(), nullptr), S_OK);

    // Both sinks add to this one counter, and their callbacks need not come on the same thread,
    // hence the atomic.
    std::atomic<int> samples{0};
    std::vector<ComPtr<CSinkFilter>> sinks;
    // Both output pins are found by name and connected before the graph runs.
    for (const WCHAR* name : {WIDE("Video"), WIDE("Audio")}) {
        ComPtr<IPin> out;
        ASSERT_EQ(splitter->FindPin(name, out.Receive()), S_OK);
        ComPtr<CSinkFilter> sink;
        ASSERT_EQ(CSinkFilter::Create(sink,
                                      [&](const SinkEvent& e) {
                                          if (e.kind == SinkEventKind::kSample) {
                                              ++samples;
                                          }
                                      }),
                  S_OK);
        ASSERT_EQ(graph->AddFilter(sink.Get(), name), S_OK);
        ASSERT_EQ(graph->ConnectDirect(out.Get(), &sink->InputPin(), nullptr), S_OK);
        sinks.push_back(std::move(sink));
    }
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEventEx> events;
    ASSERT_EQ(graph.As(IID_IMediaControl, control), S_OK);
    ASSERT_EQ(graph.As(IID_IMediaEventEx, events), S_OK);
    ASSERT_EQ(control->Run(), S_OK);
    LONG code = 0;
    // Run does not wait for the end of the file. This waits up to 60 seconds, and the code tells a
    // normal end from an abort.
    EXPECT_EQ(events->WaitForCompletion(60000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    control->Stop();
    // The total covers both pins: 138 samples.
    EXPECT_EQ(samples, 50 + 88); // the coded frames ffprobe counts in the sample
}

TEST_F(ModuleGraphTest, TwoProcessesRegisteringAtOnceLoseNothing) {
    // Each process registers its own copy (its own class identifier through its INI file)
    // many times over; at the end both servers and both mapper entries are there.
    const std::string ids[] = {"11111111-2222-3333-4444-555555555555",
                               "66666666-7777-8888-9999-AAAAAAAAAAAA"};
    std::vector<std::filesystem::path> copies;
    for (const auto& id : ids) {
        // The INI file gives each copy its own class identifier, so the two processes write
        // different keys into the same registry file, whose path the children inherit in
        // VT_REGISTRY_FILE.
        copies.push_back(ModuleCopy("Racer", "[Filter]\nGuid=" + id + "\n"));
    }
    std::vector<pid_t> children;
    for (const auto& copy : copies) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child must leave through _exit. Returning would carry on the test run in a second
        // process, and its TearDown would delete the directory while the other child still uses
        // it.
        if (child == 0) {
            LoadedModule module(copy);
            bool ok = module.Loaded();
            // Each round ends registered, so the next one starts by registering over an existing
            // entry. Fifteen rounds make 45 calls per process, and the first failure ends the
            // loop.
            for (int i = 0; ok && i < 15; ++i) {
                ok = module.Register() == S_OK && module.Unregister() == S_OK &&
                     module.Register() == S_OK;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    // Both children have to finish before the keys are read.
    for (const pid_t child : children) {
        EXPECT_EQ(ChildExitStatus(child), 0) << "a registering process did not end, or failed";
    }
    // The last call in each child is Register, so a missing key here means that one process lost
    // the other's write.
    for (const auto& id : ids) {
        const WideString key = WIDE("CLSID\\{") + Wide(id) + WIDE("}");
        EXPECT_TRUE(KeyExists(key + WIDE("\\InprocServer32"))) << id;
        EXPECT_TRUE(KeyExists(WIDE("CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\{") +
                              Wide(id) + WIDE("}")))
            << id;
    }
}

} // namespace
