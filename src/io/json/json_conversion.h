// Script values and ds containers to and from JSON, parsed through json-c. Printing is json-c's
// spaced form with the runner's own double printer ("%.32g", ".0" added to whole numbers, the
// non-finite values as quoted words) and 64-bit integers JSON cannot carry as "@i64@<hex>$i64$".
// Conversions that touch ds containers hold "DsMutex". A container met again inside itself, or
// nested past kJsonDepthLimit levels, converts to null; parsing stops at the same depth.
// Main thread only.
#pragma once

#include "core/values/value.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct json_object;

constexpr int32_t kJsonDepthLimit = 512;

// The value's JSON text; "null" for a value JSON has no form for. A struct prints its members and
// then its prototypes' (each name once, nearest first), leaving out unset members and methods.
std::string Json_ValueText(const RValue* value);
// The JSON of a valid map handle, its entries in bucket order (keys printing the same text keep
// the later one, last); false, leaving the text, for any other.
bool DsMapToJsonString(int32_t map, std::string* text);

// Parses as json-c's tokener does (text after the value is ignored); null on an error, on JSON
// null and past the depth limit. With `consumed`, the bytes the value took. `text[length]` must be
// a NUL (a C string's or a std::string's own): the tokener is handed it, since only the end of the
// input ends a number or a literal that the text ends with.
json_object* Json_Parse(const char* text, size_t length, size_t* consumed = nullptr);

// Fills `result` (released first): objects become structs of class "___struct___", arrays
// arrays, null pointer null, booleans 1 and 0, "@i64@" texts 64-bit integers.
void JsonToValue(json_object* json, RValue* result);
// A new ds_map of the object's members, nested objects and arrays becoming marked maps and lists.
int32_t JsonObjectToNewDsMap(json_object* object);
// Parses the text: -1 on an error or when it is no object; with a negative index, the handle of a
// new map; otherwise the members are added to that map and the result is -1.
int32_t JsonToDsMap(const char* text, int32_t map);
