// The ds operations of the runner interface that native extensions and producer threads call
// directly. The locked map adders validate the map handle under "DsMutex", so a map destroyed on
// the main thread meanwhile answers false instead of being written after its free; each adds with
// a string key built from the text and never replaces an existing key.
#pragma once

#include "core/values/value.h"

#include <cstdint>

// True when the pair was added; false when the key existed, the key (or text, or value) is null,
// or the handle names no map. Any thread, but for the value adder: copying a script value meets
// reference counts and the collector's barrier, which belong to the main thread.
bool DsMap_AddRealLocked(int32_t map, const char* key, double number);
bool DsMap_AddStringLocked(int32_t map, const char* key, const char* text);
bool DsMap_AddInt64Locked(int32_t map, const char* key, int64_t number);
bool DsMap_AddBoolLocked(int32_t map, const char* key, bool truth);
bool DsMap_AddValueLocked(int32_t map, const char* key, const RValue* value);

// Under "DsMutex", an invalid map or list handle is reported as ds_map_add_list reports it;
// otherwise key -> the list handle carrying the list mark is added (never replacing).
void DsMap_AddListLocked(int32_t map, const char* key, int32_t list);
// Under "DsMutex": appends the map handle to the list and marks it as a nested map; an invalid
// list handle is reported and nothing else happens. The map handle is not checked.
void DsList_AddMapLocked(int32_t list, int32_t map);
// Under "DsMutex": the clears of ds_list_clear and ds_map_clear; an invalid handle is reported.
void DsList_ClearLocked(int32_t list);
void DsMap_ClearLocked(int32_t map);
// Under "DsMutex": ds_map_destroy without its report; false for a handle that names no map.
bool DsMap_DestroyLocked(int32_t map);

// Main thread: appends the number with the int64 kind; an invalid handle is reported.
void DsList_AddInt64(int32_t list, int64_t number);
