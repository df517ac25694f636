/*
 * Decides which stored filters satisfy a request and returns them in order of merit.
 * FindMatchingFilters walks the instance keys of each searched category, decodes every entry and
 * passes it to FilterMatches, which narrows the question from filter to side, to pin, to type
 * pair. The code only reads the tree it is given and keeps no state between calls, so the caller
 * must hold that tree steady for the duration.
 */
#include "platform/mapper/filter_match.h"

#include <algorithm>
#include <set>

namespace {

// The two wildcards differ: GUID_NULL in the request matches even when `exactMatch` is set, while
// GUID_NULL in the registration matches only when it is not. A pin registered as (video,
// GUID_NULL) thus answers a request for (video, RGB24) in a loose search but not in an exact one.
bool TypeMatches(const MapperPinType& registered, const GUID& major, const GUID& minor,
                 bool exactMatch) {
    const auto matches = [exactMatch](const GUID& stored, const GUID& asked) {
        return IsEqualGUID(asked, GUID_NULL) || IsEqualGUID(stored, asked) ||
               (!exactMatch && IsEqualGUID(stored, GUID_NULL));
    };
    return matches(registered.major, major) && matches(registered.minor, minor);
}

// A pin with no types matches no request; an empty request matches any pin with types.
bool TypesMatch(const MapperPin& pin, std::span<const GUID> types, bool exactMatch) {
    if (types.empty()) {
        return !pin.types.empty();
    }
    for (const MapperPinType& registered : pin.types) {
        // Steps through the pairs: 4 GUIDs give pairs at 0 and 2. The bound `i + 1` keeps an
        // unpaired last GUID from being read past the end.
        for (std::size_t i = 0; i + 1 < types.size(); i += 2) {
            if (TypeMatches(registered, types[i], types[i + 1], exactMatch)) {
                return true;
            }
        }
    }
    return false;
}

bool SameMedium(const REGPINMEDIUM& a, const REGPINMEDIUM& b) {
    return IsEqualGUID(a.clsMedium, b.clsMedium) && a.dw1 == b.dw1 && a.dw2 == b.dw2;
}

bool PinMatches(const MapperPin& pin, const PinRequest& side, bool exactMatch) {
    if (side.rendered && !pin.rendered) {
        return false;
    }
    // A pin registered without a category fails as soon as the request names one.
    if (side.category != nullptr && !(pin.category && IsEqualGUID(*pin.category, *side.category))) {
        return false;
    }
    // none_of is true for an empty list, so a pin without mediums also fails when a medium is
    // asked for.
    if (side.medium != nullptr &&
        std::none_of(pin.mediums.begin(), pin.mediums.end(), [&](const REGPINMEDIUM& medium) {
            return SameMedium(medium, *side.medium);
        })) {
        return false;
    }
    return TypesMatch(pin, side.types, exactMatch);
}

bool SideMatches(const MapperFilter& filter, bool output, const PinRequest& side, bool exactMatch) {
    // When a side is not needed its other conditions are ignored, even if they are filled in.
    if (!side.needed) {
        return true;
    }
    // One pin has to meet all the conditions by itself; a medium on one pin and a type on another
    // do not add up to a match.
    return std::any_of(filter.pins.begin(), filter.pins.end(), [&](const MapperPin& pin) {
        return pin.output == output && PinMatches(pin, side, exactMatch);
    });
}

const RegistryKey* Instances(const RegistryTree& tree, REFCLSID category) {
    // InstancePath wants an instance, so a placeholder is passed and then popped, leaving the key
    // that holds the category's instances. The result is null when that key does not exist.
    RegistryPath path = InstancePath(category, u"");
    path.pop_back();
    return tree.Find(RegistryRoot::ClassesRoot, path);
}

// The legacy category, then each created category that is not below MERIT_DO_NOT_USE.
std::vector<CLSID> SearchedCategories(const RegistryTree& tree) {
    std::vector<CLSID> categories{CLSID_LegacyAmFilterCategory};
    const RegistryKey* created = Instances(tree, CLSID_ActiveMovieCategories);
    if (created == nullptr) {
        return categories;
    }
    for (const auto& [name, entry] : created->SubKeys()) {
        MapperFilter category;
        // The comparison is strict, so a category whose merit equals MERIT_DO_NOT_USE is left out.
        // The legacy category is skipped because it already heads the list.
        if (ReadFilterEntry(*entry, category) && category.merit > MERIT_DO_NOT_USE &&
            !IsEqualGUID(category.clsid, CLSID_LegacyAmFilterCategory)) {
            categories.push_back(category.clsid);
        }
    }
    return categories;
}

} // namespace

bool FilterMatches(const MapperFilter& filter, const FilterRequest& request) {
    return filter.merit >= request.minimumMerit &&
           SideMatches(filter, false, request.input, request.exactMatch) &&
           SideMatches(filter, true, request.output, request.exactMatch);
}

std::vector<FilterMatch> FindMatchingFilters(const RegistryTree& tree,
                                             const FilterRequest& request) {
    std::vector<FilterMatch> matches;
    std::set<CLSID, GuidLess> seen;
    for (const CLSID& category : SearchedCategories(tree)) {
        const RegistryKey* instances = Instances(tree, category);
        if (instances == nullptr) {
            continue;
        }
        for (const auto& [name, entry] : instances->SubKeys()) {
            FilterMatch match{category, name, {}};
            // The order of these tests matters. The CLSID is recorded only after the entry has
            // matched, so a filter whose legacy entry fails, on merit for example, can still be
            // found through another category.
            if (!ReadFilterEntry(*entry, match.filter) || !FilterMatches(match.filter, request) ||
                !seen.insert(match.filter.clsid).second) {
                continue;
            }
            matches.push_back(std::move(match));
        }
    }
    // The sort has to be stable so that filters of equal merit stay in the order in which the
    // categories were walked.
    std::stable_sort(
        matches.begin(), matches.end(),
        [](const FilterMatch& a, const FilterMatch& b) { return a.filter.merit > b.filter.merit; });
    return matches;
}
