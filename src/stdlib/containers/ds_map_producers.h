// How producers on any thread (HTTP, dialogs, saves and loads, video, extensions) build the maps
// of async events: CreateDsMap builds a map of texts and numbers and stores it in a new handle,
// and the checked adders add to a live map under "DsMutex", so a ds_map_destroy on the main
// thread cannot free the map under them. They store numbers and texts only.
#pragma once

#include "core/values/value.h"

#include <cstdint>
#include <span>

// One entry of a new map: the value is the text when it is given, else the number.
struct DsMapEntry {
    const char* key;
    double number;
    const char* text;
};

// A new 256-bucket map of the entries (a repeated key keeps its first value) in the lowest free
// map handle; -1 when the table cannot grow.
int32_t CreateDsMap(std::span<const DsMapEntry> entries);

enum class DsMapAddResult { NoMap, KeyExists, Added };

// Adds key -> a copy of the value under "DsMutex" (an existing key keeps its value); NoMap for a
// null key or a handle that names no map.
DsMapAddResult DsMap_AddUnderLock(int32_t handle, const char* key, const RValue* value);

// Adds key -> number (an existing key keeps its value). False for a null key or a handle that
// names no map.
bool DsMap_AddRealChecked(int32_t handle, const char* key, double number);
// The same with a bool value.
bool DsMap_AddBoolChecked(int32_t handle, const char* key, bool truth);
