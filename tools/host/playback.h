// Playing a built graph to its end, with the progress bar on stderr when that is a
// terminal.
#pragma once

#include "tools/cli/progress.h"
#include "tools/host/host_graph.h"

// Run, wait for the end of every stream, Stop. The bar shows from the start and is gone
// when this returns. S_OK when playback completed.
[[nodiscard]] HRESULT PlayToEnd(HostGraph& graph, const PlaybackProgress& progress,
                                bool showProgress);
