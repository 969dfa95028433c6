/*
 * Gives native code direct access to script maps and lists. The map adders wrap their argument in
 * a temporary value and go through AddLocked, while the list adder, the nested-map adder and the
 * clears take the lock here, so that checking a handle and using it form one step.
 */
#include "stdlib/containers/ds_extension_access.h"

#include "core/errors/script_error.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_map_producers.h"

namespace {

bool AddLocked(int32_t handle, const char* key, const RValue* value)
{
    // Every outcome other than Added becomes false, so callers cannot tell an existing key from a
    // bad handle.
    return DsMap_AddUnderLock(handle, key, value) == DsMapAddResult::Added;
}

}  // namespace

bool DsMap_AddRealLocked(int32_t map, const char* key, double number)
{
    const RValue value = RValue_Real(number);
    return AddLocked(map, key, &value);
}

bool DsMap_AddStringLocked(int32_t map, const char* key, const char* text)
{
    if (text == nullptr) return false;
    RValue value;
    value.flags = 0;
    RValueInitString(&value, text);
    const bool added = AddLocked(map, key, &value);
    // The temporary's own reference is dropped whether or not the pair was added.
    RValueFree(&value);
    return added;
}

bool DsMap_AddInt64Locked(int32_t map, const char* key, int64_t number)
{
    // The int64 kind keeps numbers that a double would round, such as 9007199254740993.
    const RValue value{.i64 = number, .flags = 0, .kind = ValueKind_Int64};
    return AddLocked(map, key, &value);
}

bool DsMap_AddBoolLocked(int32_t map, const char* key, bool truth)
{
    const RValue value{.real = truth ? 1.0 : 0.0, .flags = 0, .kind = ValueKind_Bool};
    return AddLocked(map, key, &value);
}

bool DsMap_AddValueLocked(int32_t map, const char* key, const RValue* value)
{
    return value != nullptr && AddLocked(map, key, value);
}

void DsMap_AddListLocked(int32_t map, const char* key, int32_t list)
{
    DsMutexLock lock;
    // The map is checked before the list, so when both handles are bad only the map is reported.
    if (DsMap_FromIndex(map) == nullptr) return Ds_ReportInvalidHandle();
    if (DsTable_Find(DsKind_List, list) == nullptr) return ScriptError("Invalid list index for value");
    const RValue marked{.real = static_cast<double>(list), .flags = 0, .kind = ValueKind_Number | DsMark_List};
    AddLocked(map, key, &marked);
}

void DsList_AddMapLocked(int32_t list, int32_t map)
{
    DsMutexLock lock;
    // DsList_FromIndex makes the report for a bad list handle itself, unlike the map lookup, after
    // which this code reports.
    CDS_List* target = DsList_FromIndex(list);
    if (target == nullptr) return;
    const RValue handle = RValue_Real(map);
    target->Add(&handle);
    // The mark goes on the stored item, found as the last one; the lock held since before the
    // append keeps another locked append from slipping in and receiving it.
    if (RValue* last = target->GetItem(target->Size() - 1)) last->kind |= DsMark_Map;
}

void DsList_ClearLocked(int32_t list)
{
    DsMutexLock lock;
    if (CDS_List* target = DsList_FromIndex(list)) target->Clear();
}

void DsMap_ClearLocked(int32_t map)
{
    DsMutexLock lock;
    CDS_Map* target = DsMap_FromIndex(map);
    if (target == nullptr) return Ds_ReportInvalidHandle();
    target->Clear();
}

bool DsMap_DestroyLocked(int32_t map) { return DsMap_Destroy(map); }

void DsList_AddInt64(int32_t list, int64_t number)
{
    CDS_List* target = DsList_FromIndex(list);
    if (target == nullptr) return;
    const RValue value{.i64 = number, .flags = 0, .kind = ValueKind_Int64};
    target->Add(&value);
}
