// AMF0 value trees (script data) for a person and as JSON.
#pragma once

#include "amf/amf_value.h"
#include "tools/cli/json_writer.h"

#include <string>

// One line: numbers in their shortest form, strings quoted, containers inline; a strict
// array of more than a few elements is summarised by its length.
std::string AmfValueText(const AmfValue* value);
// Objects and ECMA arrays as JSON objects, strict arrays as arrays, dates as their
// milliseconds, null and undefined as null.
void WriteAmfJson(JsonWriter& json, const AmfValue* value);
// The name of a property's key node, as text.
std::string AmfKeyText(const AmfNode* keyNode);
