// Heap blocks of AMF0 trees. Allocation failure is a null result, never an exception.
#pragma once

#include "amf/amf_value.h"

#include <cstddef>
#include <cstdint>

// A value of `type` with every other field zero, or null.
[[nodiscard]] AmfValue* AmfNewValue(AmfType type);
// A zero-filled buffer of count + 1 bytes (the terminator included), or null.
[[nodiscard]] char* AmfNewChars(std::uint16_t count);
// A node with null links and item, or null.
[[nodiscard]] AmfNode* AmfNewNode();
// Releases a block from any of the above; null is ignored.
void AmfRelease(void* block);

// Fault injection for the out-of-memory paths, per thread: the allocation `index` places from
// now (0: the next one) fails; -1 cancels.
void AmfFailAllocationForTesting(long index);
// True while an injected failure has not happened yet.
bool AmfAllocationFailurePendingForTesting();
