/*
 * Plays a graph with the bar fed from its ticks, and stops it after a failure too.
 */
#include "tools/host/playback.h"

HRESULT PlayToEnd(HostGraph& graph, const PlaybackProgress& progress, bool showProgress) {
    ProgressBar bar(showProgress);
    bar.Show(0.0);
    const HRESULT hr = graph.Play([&] { bar.Show(progress.Fraction()); });
    graph.Stop();
    if (SUCCEEDED(hr)) {
        bar.Show(1.0);
    }
    return hr;
}
