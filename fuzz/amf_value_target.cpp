// AMF0 values read one after another from the input, as script data holds them (a name and
// then the metadata array), each tree walked through the accessors and released; then the
// first value again as read up to any damage.
//
// Input: byte 0 places an injected allocation failure (the n-th allocation from the start,
// 255 for none), then the AMF0 bytes.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_targets.h"

#include "amf/amf_memory.h"
#include "amf/amf_read.h"
#include "amf/amf_value.h"

#include <cstring>

namespace {

constexpr std::uint8_t kNoAllocationFailure = 0xFF;
// Values read from one input at most; each read consumes at least its marker byte anyway.
constexpr int kMaxTopLevelValues = 64;

struct ByteSource {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position;
};

std::int64_t ReadBytes(void* buffer, std::uint64_t count, void* context) {
    auto& source = *static_cast<ByteSource*>(context);
    if (count > source.size - source.position) {
        return 0;
    }
    std::memcpy(buffer, source.data + source.position, static_cast<std::size_t>(count));
    source.position += static_cast<std::size_t>(count);
    return static_cast<std::int64_t>(count);
}

bool IsContainer(const AmfValue& value) {
    return value.marker == AMF_OBJECT || value.marker == AMF_ECMA_ARRAY ||
           value.marker == AMF_STRICT_ARRAY;
}

// Checks the shape the reader promises and touches what each node owns, so that a wrong
// count or a dangling pointer shows under the sanitizers. The reader bounds the depth, so
// the recursion is bounded too.
void Walk(const AmfValue& value) {
    if (value.marker == AMF_STRING) {
        FuzzCheck((value.chars == nullptr) == (value.charCount == 0), "string buffer iff bytes");
        FuzzCheck(!value.chars || value.chars[value.charCount] == 0, "string terminated");
    }
    if (!IsContainer(value)) {
        return;
    }
    const bool properties = value.marker != AMF_STRICT_ARRAY;
    std::int32_t nodes = 0;
    for (const AmfNode* node = AmfFirstNode(&value); node; node = AmfNextNode(node), ++nodes) {
        const AmfValue* item = AmfNodeValue(node);
        FuzzCheck(item != nullptr, "every node holds a value");
        FuzzCheck(!properties || nodes % 2 != 0 || item->marker == AMF_STRING,
                  "property names are strings");
        Walk(*item);
    }
    FuzzCheck(nodes == AmfNodeCount(&value), "node count matches the list");
    FuzzCheck(!properties || nodes % 2 == 0, "properties come in pairs");
}

} // namespace

int FuzzAmfValue(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    if (data[0] != kNoAllocationFailure) {
        AmfFailAllocationForTesting(data[0]);
    }
    ByteSource source{data + 1, size - 1, 0};
    for (int i = 0; i < kMaxTopLevelValues; ++i) {
        const AmfValuePtr value(AmfReadValue(ReadBytes, &source));
        if (!value) {
            break;
        }
        Walk(*value);
    }
    // The same bytes read as a damaged onMetaData is: the tree kept up to the damage.
    source.position = 0;
    AmfReadOutcome outcome;
    const AmfValuePtr kept(AmfReadValueUpToDamage(ReadBytes, &source, outcome));
    if (kept) {
        Walk(*kept);
    }
    FuzzCheck(outcome.bytesRead == source.position, "the damage lies where reading stopped");
    AmfFailAllocationForTesting(-1);
    return 0;
}
