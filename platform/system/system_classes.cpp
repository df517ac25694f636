// The built-in system classes: what CoCreateInstance finds without the registry. They sit above
// everything else of the platform (the graph, the file source, the mapper), so COM activation
// cannot name them; instead this file adds them to its table while the program starts. The
// build links this library whole into every binary, so no linker drops the registration for
// want of a reference.
#include "platform/com/builtin_classes.h"
#include "platform/graph/filter_graph.h"
#include "platform/mapper/filter_mapper_object.h"
#include "platform/sdk/media_guids.h"
#include "platform/source/async_file_source.h"

namespace {

struct SystemClass {
    const CLSID* clsid;
    BuiltinClassCreator creator;
};

const SystemClass kSystemClasses[] = {
    {&CLSID_FilterGraph, &CFilterGraph::CreateInstance},
    {&CLSID_AsyncReader, &CAsyncFileSource::CreateInstance},
    {&CLSID_FilterMapper2, &CFilterMapper::CreateInstance},
    {&CLSID_FilterMapper, &CFilterMapper::CreateInstance},
};

// Registered before any class of a program can be asked for: the table is made on first use
// and these come first, so a later registration under the same identifier gets S_FALSE.
const bool kRegistered = [] {
    for (const SystemClass& system : kSystemClasses) {
        // At load time nobody can be told; a class that failed to register is reported as
        // not registered when it is asked for.
        static_cast<void>(RegisterBuiltinClass(*system.clsid, system.creator));
    }
    return true;
}();

} // namespace
