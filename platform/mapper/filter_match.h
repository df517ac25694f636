// The filter mapper's search: which stored filters match a request, best merit first.
//
// The search covers the legacy filter category and every category created with
// CreateCategory whose merit is above MERIT_DO_NOT_USE; a filter filed under several
// categories is reported once, where it is met first (the legacy category first, then the
// categories in name order). Ties in merit keep that order.
#pragma once

#include "platform/mapper/filter_entry.h"

#include <span>
#include <string>
#include <vector>

// One side (input or output) of a request.
struct PinRequest {
    bool needed = false;         // the filter must have a pin of this direction that matches
    std::span<const GUID> types; // (major, minor) pairs; GUID_NULL in a pair matches anything
    const REGPINMEDIUM* medium = nullptr; // when given, the pin must carry this medium
    const CLSID* category = nullptr;      // when given, the pin must be of this category
    bool rendered = false;                // input side: the pin must be rendered
};

struct FilterRequest {
    bool exactMatch = false; // when false, GUID_NULL in a registered type matches anything
    DWORD minimumMerit = 0;
    PinRequest input;
    PinRequest output;
};

// Where a match is stored, and what it is.
struct FilterMatch {
    CLSID category{};
    std::u16string instance;
    MapperFilter filter;
};

bool FilterMatches(const MapperFilter& filter, const FilterRequest& request);
std::vector<FilterMatch> FindMatchingFilters(const RegistryTree& tree,
                                             const FilterRequest& request);
