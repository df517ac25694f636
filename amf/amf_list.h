// Building the lists of container values; internal to the reader (other code only walks).
#pragma once

#include "amf/amf_value.h"

// True for the values whose payload is `items`: objects, ECMA arrays and strict arrays.
bool AmfHoldsList(const AmfValue* value);

// Appends a node holding `value` at the end. Returns `value`, now owned by the list, or null
// when the node cannot be allocated (or an argument is null); the value then stays the
// caller's.
[[nodiscard]] AmfValue* AmfListAppend(AmfList* list, AmfValue* value);

// Unlinks and releases `node`, which must belong to `list`, and returns its item, now owned
// by the caller.
[[nodiscard]] AmfValue* AmfListRemove(AmfList* list, AmfNode* node);

// Appends the property `name` (an AMF_STRING) = `value` to an object or ECMA array. Returns
// `value` with both now owned by the list, or null with both still the caller's; the list
// never ends with a key node.
[[nodiscard]] AmfValue* AmfAppendProperty(AmfValue* container, AmfValue* name, AmfValue* value);
