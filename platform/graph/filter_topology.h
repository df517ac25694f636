// The structure of a filter graph as its filters' published interfaces show it: pins,
// their directions and connections. Used by CFilterGraph; works on any IBaseFilter.
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/sdk/dshow_interfaces.h"

#include <vector>

// A filter's enumerator is outside our control: pins past this many are not looked at.
inline constexpr ULONG kMaxPinsPerFilter = 1024;

// The filter's pins in enumeration order, referenced; empty when it cannot enumerate them.
std::vector<ComPtr<IPin>> FilterPins(IBaseFilter& filter);

// The filter that owns `pin`, referenced, or null.
ComPtr<IBaseFilter> PinFilter(IPin& pin);

struct PinCounts {
    int inputs = 0;
    int connectedInputs = 0;
    int outputs = 0;
};
PinCounts CountPins(IBaseFilter& filter);

// A renderer ends a stream: at least one connected input pin and no output pin.
bool IsRenderer(IBaseFilter& filter);

// `filters` reordered so that every filter comes before the filters upstream of it (the
// renderers first, the sources last), filters that are not connected to each other keeping
// their order. Filters on a cycle, which no valid graph has, follow in their given order.
std::vector<ComPtr<IBaseFilter>> DownstreamFirst(const std::vector<ComPtr<IBaseFilter>>& filters);

// Disconnects every connected pin of the filter and the pin it is connected to. The filter
// must be stopped (pins refuse otherwise).
void DisconnectPins(IBaseFilter& filter);
