/*
 * Reads the shape of a filter graph from the live pin connections, keeping no state of its own.
 * Pins are enumerated into referenced lists, each pin's peer leads to the filter behind it, and
 * from these links come the pin counts, the renderer test and an order with downstream filters
 * first. Results are snapshots, so a caller must keep the connections from changing while it
 * relies on them.
 */
#include "platform/graph/filter_topology.h"

#include <algorithm>

namespace {

// Compares IBaseFilter pointers, not IUnknown identities, so a filter must report through its pins
// the same pointer that the list holds.
bool SameFilter(const ComPtr<IBaseFilter>& a, const ComPtr<IBaseFilter>& b) {
    return a.Get() == b.Get();
}

PIN_DIRECTION DirectionOf(IPin& pin) {
    PIN_DIRECTION direction = PINDIR_INPUT;
    if (FAILED(pin.QueryDirection(&direction))) {
        // Set again because a failed call may have written to it. A pin of unknown direction thus
        // counts as an input and adds no downstream link.
        direction = PINDIR_INPUT;
    }
    return direction;
}

// Null for an unconnected pin, for which ConnectedTo fails.
ComPtr<IPin> PeerOf(IPin& pin) {
    ComPtr<IPin> peer;
    if (FAILED(pin.ConnectedTo(peer.Receive()))) {
        peer.Reset();
    }
    return peer;
}

// Indices into `filters` of the filters that `filter`'s output pins feed.
std::vector<std::size_t> DownstreamOf(IBaseFilter& filter,
                                      const std::vector<ComPtr<IBaseFilter>>& filters) {
    std::vector<std::size_t> downstream;
    for (const ComPtr<IPin>& pin : FilterPins(filter)) {
        if (DirectionOf(*pin.Get()) != PINDIR_OUTPUT) {
            continue;
        }
        const ComPtr<IPin> peer = PeerOf(*pin.Get());
        if (!peer) {
            continue;
        }
        const ComPtr<IBaseFilter> next = PinFilter(*peer.Get());
        const auto found = std::find_if(filters.begin(), filters.end(),
                                        [&](const auto& f) { return SameFilter(f, next); });
        // A peer whose filter is not in the list is ignored; otherwise its index could never be
        // placed. Two pins feeding one filter add its index twice, which does no harm to the
        // readiness test.
        if (found != filters.end()) {
            downstream.push_back(static_cast<std::size_t>(found - filters.begin()));
        }
    }
    return downstream;
}

} // namespace

std::vector<ComPtr<IPin>> FilterPins(IBaseFilter& filter) {
    std::vector<ComPtr<IPin>> pins;
    ComPtr<IEnumPins> enumerator;
    if (FAILED(filter.EnumPins(enumerator.Receive())) || !enumerator) {
        return pins;
    }
    // The bound ends the loop even if an enumerator never reports its end.
    for (ULONG i = 0; i < kMaxPinsPerFilter; ++i) {
        IPin* pin = nullptr;
        ULONG fetched = 0;
        if (enumerator->Next(1, &pin, &fetched) != S_OK || fetched != 1 || !pin) {
            break;
        }
        // Next returned the pin already referenced; Attach takes that reference over without
        // adding another.
        pins.push_back(ComPtr<IPin>::Attach(pin));
    }
    return pins;
}

ComPtr<IBaseFilter> PinFilter(IPin& pin) {
    PIN_INFO info{};
    if (FAILED(pin.QueryPinInfo(&info))) {
        return {};
    }
    // QueryPinInfo adds a reference to pFilter, which would leak if it were not taken over here.
    return ComPtr<IBaseFilter>::Attach(info.pFilter);
}

PinCounts CountPins(IBaseFilter& filter) {
    PinCounts counts;
    for (const ComPtr<IPin>& pin : FilterPins(filter)) {
        if (DirectionOf(*pin.Get()) == PINDIR_OUTPUT) {
            ++counts.outputs;
            continue;
        }
        ++counts.inputs;
        if (PeerOf(*pin.Get())) {
            ++counts.connectedInputs;
        }
    }
    return counts;
}

// An input must be connected, since a renderer that gets no data would never report completion. A
// single output pin, even unconnected, rules a filter out.
bool IsRenderer(IBaseFilter& filter) {
    const PinCounts counts = CountPins(filter);
    return counts.connectedInputs > 0 && counts.outputs == 0;
}

// Returns each entry once. With source 0 feeding parser 1 feeding renderer 2, the first pass
// places 2, the second 1 and the third 0, giving 2, 1, 0. Listed the other way round, one pass is
// enough.
std::vector<ComPtr<IBaseFilter>> DownstreamFirst(const std::vector<ComPtr<IBaseFilter>>& filters) {
    const std::size_t count = filters.size();
    std::vector<std::vector<std::size_t>> downstream(count);
    for (std::size_t i = 0; i < count; ++i) {
        downstream[i] = DownstreamOf(*filters[i].Get(), filters);
    }

    std::vector<bool> placed(count, false);
    std::vector<ComPtr<IBaseFilter>> ordered;
    ordered.reserve(count);
    // Each pass places at least one filter, or ends the loop.
    for (std::size_t pass = 0; pass < count && ordered.size() < count; ++pass) {
        bool progress = false;
        for (std::size_t i = 0; i < count; ++i) {
            if (placed[i]) {
                continue;
            }
            // True at once for a filter that feeds nothing, which is where the order starts.
            const bool ready = std::all_of(downstream[i].begin(), downstream[i].end(),
                                           [&](std::size_t next) { return placed[next]; });
            if (ready) {
                placed[i] = true;
                ordered.push_back(filters[i]);
                progress = true;
            }
        }
        if (!progress) {
            break;
        }
    }
    // Filters in a loop of connections, or upstream of one, never become ready. They follow in
    // list order, so they still get their state changes.
    for (std::size_t i = 0; i < count; ++i) {
        if (!placed[i]) {
            ordered.push_back(filters[i]);
        }
    }
    return ordered;
}

void DisconnectPins(IBaseFilter& filter) {
    // All pins first: disconnecting one may change the filter's pins (a parser drops its
    // outputs when its input goes).
    for (const ComPtr<IPin>& pin : FilterPins(filter)) {
        const ComPtr<IPin> peer = PeerOf(*pin.Get());
        if (!peer) {
            continue;
        }
        // Disconnect clears only the pin it is called on, so both ends need the call. The
        // reference in `peer` keeps the other pin alive throughout.
        peer->Disconnect();
        pin->Disconnect();
    }
}
