// The built-in system classes: what CoCreateInstance finds without the registry.
#include "platform/builtin_classes.h"

#ifndef _WIN32

#include "platform/async_file_source.h"
#include "platform/filter_graph.h"
#include "platform/filter_mapper_object.h"
#include "platform/media_guids.h"

namespace {

// Both filter mapper identifiers lead to the same creator, so either one yields the same
// implementation.
const BuiltinClass kSystemClasses[] = {
    {&CLSID_FilterGraph, &CFilterGraph::CreateInstance},
    {&CLSID_AsyncReader, &CAsyncFileSource::CreateInstance},
    {&CLSID_FilterMapper2, &CFilterMapper::CreateInstance},
    {&CLSID_FilterMapper, &CFilterMapper::CreateInstance},
};

} // namespace

// The span points into the static table, so callers may keep it without copying.
std::span<const BuiltinClass> SystemClasses() {
    return kSystemClasses;
}

#endif // _WIN32
