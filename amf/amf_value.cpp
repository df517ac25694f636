/*
 * Makes string values, releases whole trees and walks container lists. The walking calls pass null
 * through, so they chain without checks: stepping on from the last property yields null.
 */
#include "amf/amf_value.h"

#include "amf/amf_list.h"
#include "amf/amf_memory.h"

#include <cstring>

// Kept small: a crafted tag may legitimately build up to kAmfMaxValues of them.
static_assert(sizeof(AmfValue) <= 4 * sizeof(void*) && sizeof(AmfNode) == 3 * sizeof(void*));

AmfValue* AmfMakeString(const char* bytes, std::uint16_t count) {
    AmfValue* value = AmfNewValue(AMF_STRING);
    // Out of memory and an empty string share this exit: the first returns null, the second a
    // value with null `chars`.
    if (!value || !bytes || count == 0) {
        return value;
    }
    value->chars = AmfNewChars(count);
    if (!value->chars) {
        AmfFree(value);
        return nullptr;
    }
    // The buffer is zero-filled and one byte longer than `count`, so "abc" fills three of four
    // bytes and stays terminated.
    std::memcpy(value->chars, bytes, count);
    value->charCount = count;
    return value;
}

// Trees the reader builds are at most kAmfMaxDepth containers deep, which bounds the recursion.
void AmfFree(AmfValue* value) {
    if (!value) {
        return;
    }
    // The marker decides which union member is live; only lists and strings own further blocks.
    if (AmfHoldsList(value)) {
        AmfNode* node = value->items.firstNode;
        while (node) {
            // Read before the node that holds it is released.
            AmfNode* next = node->next;
            AmfFree(node->item);
            AmfRelease(node);
            node = next;
        }
    } else if (value->marker == AMF_STRING) {
        AmfRelease(value->chars);
    }
    AmfRelease(value);
}

const AmfNode* AmfFirstNode(const AmfValue* container) {
    return AmfHoldsList(container) ? container->items.firstNode : nullptr;
}

std::int32_t AmfNodeCount(const AmfValue* container) {
    return AmfHoldsList(container) ? container->items.nodeCount : 0;
}

const AmfValue* AmfNodeValue(const AmfNode* node) {
    return node ? node->item : nullptr;
}

const AmfNode* AmfNextNode(const AmfNode* node) {
    return node ? node->next : nullptr;
}

const AmfValue* AmfPropertyValue(const AmfNode* keyNode) {
    return AmfNodeValue(AmfNextNode(keyNode));
}

const AmfNode* AmfNextProperty(const AmfNode* keyNode) {
    return AmfNextNode(AmfNextNode(keyNode));
}
