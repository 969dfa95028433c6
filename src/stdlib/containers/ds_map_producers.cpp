/*
 * Lets producers fill maps in two ways. A new map is filled before it has a handle, while a live
 * map is looked up and added to under one lock. The number and bool adders build a value and pass
 * it through one helper, which folds the three-way result into a bool.
 */
#include "stdlib/containers/ds_map_producers.h"

#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_map.h"

namespace {

bool AddChecked(int32_t handle, const char* key, const RValue& value)
{
    return DsMap_AddUnderLock(handle, key, &value) != DsMapAddResult::NoMap;
}

}  // namespace

DsMapAddResult DsMap_AddUnderLock(int32_t handle, const char* key, const RValue* value)
{
    if (key == nullptr) return DsMapAddResult::NoMap;
    DsMutexLock lock;
    CDS_Map* map = DsMap_FromIndex(handle);
    if (map == nullptr) return DsMapAddResult::NoMap;
    RValue keyValue;
    keyValue.flags = 0;
    RValueInitString(&keyValue, key);
    const bool added = map->Add(&keyValue, value);
    RValueFree(&keyValue);
    return added ? DsMapAddResult::Added : DsMapAddResult::KeyExists;
}

int32_t CreateDsMap(std::span<const DsMapEntry> entries)
{
    auto* map = new CDS_Map();
    for (const DsMapEntry& entry : entries) map->AddFromCStrings(entry.key, entry.number, entry.text);
    const int32_t handle = DsMap_AllocIndex(map);
    // Without a handle nothing else could free the map, so it is deleted before the negative
    // handle is returned.
    if (handle < 0) delete map;
    return handle;
}

bool DsMap_AddRealChecked(int32_t handle, const char* key, double number)
{
    return AddChecked(handle, key, RValue_Real(number));
}

bool DsMap_AddBoolChecked(int32_t handle, const char* key, bool truth)
{
    return AddChecked(handle, key, RValue{.real = truth ? 1.0 : 0.0, .flags = 0, .kind = ValueKind_Bool});
}
