#include "amf/amf_memory.h"

#include <cstdlib>

namespace {

thread_local long allocationsBeforeFailure = -1;

// calloc: the blocks start zeroed, which is every field's empty state. The types are
// implicit-lifetime aggregates, so the allocation itself creates the objects.
void* Allocate(std::size_t size) {
    if (allocationsBeforeFailure >= 0 && allocationsBeforeFailure-- == 0) {
        return nullptr;
    }
    return std::calloc(1, size);
}

} // namespace

AmfValue* AmfNewValue(AmfType type) {
    auto* value = static_cast<AmfValue*>(Allocate(sizeof(AmfValue)));
    if (value) {
        value->marker = type;
    }
    return value;
}

char* AmfNewChars(std::uint16_t count) {
    return static_cast<char*>(Allocate(std::size_t{count} + 1));
}

AmfNode* AmfNewNode() {
    return static_cast<AmfNode*>(Allocate(sizeof(AmfNode)));
}

void AmfRelease(void* block) {
    std::free(block);
}

void AmfFailAllocationForTesting(long index) {
    allocationsBeforeFailure = index;
}

bool AmfAllocationFailurePendingForTesting() {
    return allocationsBeforeFailure >= 0;
}
