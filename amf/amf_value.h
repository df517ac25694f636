// AMF0 value trees: the node types, and the calls that make, walk and release them.
//
// C-style interface: plain structs on the heap, null for every failure, no exceptions. A tree
// belongs to whoever received its root and is released with AmfFree of the root; accessors
// return pointers borrowed from the tree.
#pragma once

#include <cstdint>
#include <memory>

// The AMF0 type marker byte (AMF0 2.1). Markers with no enumerator (movie clip, reference,
// object end, long string, unsupported, record set, XML document, typed object, 17 and up)
// never get a node.
enum AmfType : std::uint8_t {
    AMF_NUMBER = 0,
    AMF_BOOLEAN = 1,
    AMF_STRING = 2,
    AMF_OBJECT = 3,
    AMF_NULL = 5,
    AMF_UNDEFINED = 6,
    AMF_ECMA_ARRAY = 8,
    AMF_STRICT_ARRAY = 10,
    AMF_DATE = 11,
};

struct AmfValue;

// One list cell; owns `item`.
struct AmfNode {
    AmfValue* item;
    AmfNode* prev;
    AmfNode* next;
};

// The nodes of a container, in encoded order. A strict array holds one node per element; an
// object or ECMA array holds each property as two nodes, the key (an AMF_STRING with the
// name) and then the value, so its nodeCount is twice the number of properties.
struct AmfList {
    std::int32_t nodeCount;
    AmfNode* firstNode;
    AmfNode* lastNode;
};

// One node of the tree. `marker` says which payload fields are meaningful; the 16-bit fields
// sit in the space the marker's alignment leaves free, the wider ones share one union.
struct AmfValue {
    AmfType marker;
    std::uint8_t flag;       // AMF_BOOLEAN: the byte as read, non-zero meaning true
    std::uint16_t charCount; // AMF_STRING: byte count of `chars`
    std::int16_t timeZone;   // AMF_DATE: as read
    union {
        double number; // AMF_NUMBER
        char* chars;   // AMF_STRING: owned, charCount bytes as read plus a zero byte;
                       // null when charCount is 0
        double date;   // AMF_DATE: as read, not interpreted
        AmfList items; // AMF_OBJECT, AMF_ECMA_ARRAY, AMF_STRICT_ARRAY
    };
};

// An AMF_STRING holding a zero-terminated copy of `count` bytes (no copy and null `chars` for
// a null `bytes` or a count of 0). Null only when memory runs out.
[[nodiscard]] AmfValue* AmfMakeString(const char* bytes, std::uint16_t count);

// Releases `value` and everything it owns; null is ignored.
void AmfFree(AmfValue* value);

// Walking. Each returns null (or 0) for a null argument; the container calls also for a value
// that is not a container.
const AmfNode* AmfFirstNode(const AmfValue* container);
std::int32_t AmfNodeCount(const AmfValue* container);
const AmfValue* AmfNodeValue(const AmfNode* node);
const AmfNode* AmfNextNode(const AmfNode* node);
// The value of the property whose key node is `keyNode`: the item of the node after it.
const AmfValue* AmfPropertyValue(const AmfNode* keyNode);
// The key node of the following property: two nodes on.
const AmfNode* AmfNextProperty(const AmfNode* keyNode);

// Ownership of a root for C++ callers.
struct AmfValueDeleter {
    void operator()(AmfValue* value) const { AmfFree(value); }
};
using AmfValuePtr = std::unique_ptr<AmfValue, AmfValueDeleter>;
