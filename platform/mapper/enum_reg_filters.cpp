/*
 * Builds each enumerated filter in raw task memory.
 */
#include "platform/mapper/enum_reg_filters.h"

#include "platform/sdk/com_memory.h"

#include <algorithm>
#include <new>

bool RegFilterListTraits::Make(const RegFilterEntry& entry, REGFILTER*& filter) {
    // Counts the terminator: a 5-character name takes 12 bytes.
    const std::size_t nameBytes = (entry.name.size() + 1) * sizeof(WCHAR);
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(REGFILTER) + nameBytes));
    if (block == nullptr) {
        return false;
    }
    filter = new (block) REGFILTER{entry.clsid, nullptr};
    // Name points into the same block, so it must not be freed on its own.
    filter->Name = reinterpret_cast<LPWSTR>(block + sizeof(REGFILTER));
    std::copy(entry.name.begin(), entry.name.end(), filter->Name);
    filter->Name[entry.name.size()] = 0;
    return true;
}
