// TrackPinCache: the worker's copy of the filter's track-to-pin map, so that routing a packet
// takes no lock and searches no hash map.
//
// The copy is tagged with the filter's pin version and refilled when the version moves on:
// the pins change only while the filter is stopped, and every change moves the version.
//
// Worker thread only; no lock.
#pragma once

#include "platform/sdk/wintypes.h"

#include <utility>
#include <vector>

class CBaseSplitterOutputPin;

class TrackPinCache {
public:
    // Whether the copy was made at `pinVersion`.
    bool IsCurrent(LONG pinVersion) const { return filled && version == pinVersion; }
    // Replaces the copy with `map`'s entries, tagged `pinVersion`. Throws std::bad_alloc (the
    // cache is then empty and not current).
    template <typename Map>
    void Refill(const Map& map, LONG pinVersion) {
        filled = false;
        entries.assign(map.begin(), map.end());
        version = pinVersion;
        filled = true;
    }
    // The pin of `track` in the copy, or null.
    CBaseSplitterOutputPin* Find(DWORD track) const {
        for (const auto& [number, pin] : entries) {
            if (number == track) {
                return pin;
            }
        }
        return nullptr;
    }

private:
    std::vector<std::pair<DWORD, CBaseSplitterOutputPin*>> entries;
    LONG version = 0;
    bool filled = false;
};
