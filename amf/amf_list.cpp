/*
 * Keeps a container's doubly linked list consistent: neighbour links, both ends and the count
 * change together on every append and removal. A property is two appends, and removal undoes the
 * first when the second fails.
 */
#include "amf/amf_list.h"

#include "amf/amf_memory.h"

bool AmfHoldsList(const AmfValue* value) {
    return value && (value->marker == AMF_OBJECT || value->marker == AMF_ECMA_ARRAY ||
                     value->marker == AMF_STRICT_ARRAY);
}

AmfValue* AmfListAppend(AmfList* list, AmfValue* value) {
    if (!list || !value) {
        return nullptr;
    }
    AmfNode* node = AmfNewNode();
    if (!node) {
        return nullptr;
    }
    node->item = value;
    node->prev = list->lastNode;
    // An empty list has no last node, so the new node becomes its first as well as its last.
    if (list->lastNode) {
        list->lastNode->next = node;
    } else {
        list->firstNode = node;
    }
    list->lastNode = node;
    ++list->nodeCount;
    return value;
}

AmfValue* AmfListRemove(AmfList* list, AmfNode* node) {
    if (!list || !node) {
        return nullptr;
    }
    (node->prev ? node->prev->next : list->firstNode) = node->next;
    (node->next ? node->next->prev : list->lastNode) = node->prev;
    AmfValue* item = node->item;
    AmfRelease(node);
    --list->nodeCount;
    return item;
}

AmfValue* AmfAppendProperty(AmfValue* container, AmfValue* name, AmfValue* value) {
    // Strict arrays are refused: their nodes are single elements, so a key node would count as
    // one.
    const bool holdsProperties =
        container && (container->marker == AMF_OBJECT || container->marker == AMF_ECMA_ARRAY);
    if (!holdsProperties || !name || !value) {
        return nullptr;
    }
    AmfList* list = &container->items;
    if (!AmfListAppend(list, name)) {
        return nullptr;
    }
    if (!AmfListAppend(list, value)) {
        // The removed item is `name`, which stays the caller's on failure.
        static_cast<void>(AmfListRemove(list, list->lastNode));
        return nullptr;
    }
    return value;
}
