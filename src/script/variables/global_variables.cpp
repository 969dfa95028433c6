/*
 * Serves the global reads and writes that the inline functions cannot answer, and keeps the per-id
 * flags and the save block of both. Reads and writes find a cell in GlobalObject and leave the
 * work to the array code, with GlobalObject as the owner meanwhile. Loading has two stages:
 * Variable_ReadGlobals fills a StagedGlobals while the live globals stay as they are, then
 * Variable_ApplyGlobals moves it in, or Variable_FreeStagedGlobals drops it after a failure.
 */
#include "script/variables/global_variables.h"

#include "core/arrays/array_value.h"
#include "core/builtins/builtin_function_table.h"
#include "core/gc/garbage_collector.h"
#include "core/memory/memory_manager.h"
#include "core/methods/script_ref.h"
#include "core/objects/global_object.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/variable_names.h"
#include "core/streams/buffer.h"
#include "core/streams/value_stream.h"
#include "core/values/value_copy.h"
#include "script/code/function_lookup.h"


namespace {

constexpr int32_t GlobalFlagCount = 10000;
constexpr uint32_t FirstWriteMemberFlags = 7;
// A value is at least its kind word.
constexpr int64_t kSmallestValueBytes = 4;

uint8_t* globalFlags;
int32_t flagCount;

bool HaveGlobals() { return GlobalObject != nullptr && GlobalObject->slotCount > 0; }

void MakeEmptyArray(RValue* cell)
{
    RValueFree(cell);
    cell->array = Array_Create();
    cell->flags = 0;
    cell->kind = ValueKind_Array;
    GcWriteBarrier(GlobalObject, cell->array);
}

// An unset global named like a builtin function reads as a method calling that builtin.
bool ReadAsBuiltin(int32_t id, RValue* out)
{
    int32_t index = -1;
    const char* name = nullptr;
    BuiltinFn function = nullptr;
    int32_t argumentCount = 0;
    if (!Function_Find(VarName_GetName(id), &index)) return false;
    Function_GetEntry(index, &name, &function, &argumentCount);
    if (function == nullptr) return false;
    CScriptRef* method = new CScriptRef();
    method->nativeFunction = function;
    method->nativeArgumentCount = argumentCount;
    method->name = name;
    // What the caller's value held is released only once a builtin was found, so the false returns
    // above leave `out` untouched.
    RValueRelease(out);
    *out = RValue{.object = method, .flags = 0, .kind = ValueKind_Object};
    return true;
}

// Replaces the flag array, so no earlier flag survives. A count of 0 leaves a null pointer, which
// Variable_IsGlobalFlagged never follows, as no position is below a count of 0.
void SetFlagCount(int32_t count)
{
    MemoryManager_Free(globalFlags);
    globalFlags = count > 0 ? static_cast<uint8_t*>(MM_Alloc(uint64_t(count), true)) : nullptr;
    flagCount = count;
}

bool ReadInt(IBuffer* buffer, int32_t* number)
{
    RValue value{.real = 0, .flags = 0, .kind = ValueKind_Number};
    if (buffer->Read(BufferType_S32, &value) != 0 || RValueKind(&value) != ValueKind_Int32) return false;
    *number = value.i32;
    return true;
}

void WriteInt(IBuffer* buffer, int32_t number)
{
    const RValue value{.real = double(number), .flags = 0, .kind = ValueKind_Number};
    buffer->Write(BufferType_S32, &value);
}

}  // namespace

bool Variable_GlobalReadAny(int32_t id, int32_t arrayIndex, RValue* out, bool byReference, bool forWrite)
{
    if (!HaveGlobals()) return false;
    RValue* cell = GlobalObject->GetOrAddMember(id);
    // A by-reference read needs an array to hand on, so any other value the global holds is
    // dropped for an empty one.
    if (byReference && RValueKind(cell) != ValueKind_Array) MakeEmptyArray(cell);
    KWObjectBase* savedOwner = CurrentArrayOwner;
    CurrentArrayOwner = GlobalObject;
    bool read = Array_GetValue(out, cell, GlobalObject, arrayIndex, byReference, forWrite);
    CurrentArrayOwner = savedOwner;
    // The name is tried as a builtin function only after the read found nothing, so a set global
    // hides a builtin of the same name.
    if (RValueKind(out) == ValueKind_Unset && ReadAsBuiltin(id, out)) read = true;
    return read;
}

void Variable_GlobalWriteAny(int32_t id, int32_t arrayIndex, const RValue* value)
{
    if (!HaveGlobals()) return;
    RValue* cell = GlobalObject->GetOrAddMember(id);
    const bool wasUnset = RValueKind(cell) == ValueKind_Unset;
    // Taken before the write, so that a global already set gets its own flags back whatever the
    // write does to them.
    const uint32_t flags = cell->flags;
    GcOwnerScope owner(GlobalObject);
    Array_SetValue(cell, value, GlobalObject, arrayIndex);
    cell->flags = wasUnset ? FirstWriteMemberFlags : flags;
}

bool Variable_IsGlobalFlagged(int32_t id)
{
    // Widened to 64 bits so that the subtraction cannot overflow for a very low id. Id 100003
    // gives position 3; id 99999 gives -1 and reads as unflagged.
    const int64_t position = int64_t(id) - VariableId_InstanceBase;
    return position >= 0 && position < flagCount && globalFlags[position] != 0;
}

void Variable_Global_Init() { SetFlagCount(GlobalFlagCount); }

void Variable_Global_Free() { SetFlagCount(0); }

void Variable_SaveGlobals(IBuffer* buffer)
{
    const int32_t count = VarName_GlobalCount();
    WriteInt(buffer, count);
    for (int32_t id = 0; id < count; ++id) {
        RValue unset{.i64 = 0, .flags = 0, .kind = ValueKind_Unset};
        RValue_WriteToBuffer(GlobalObject ? GlobalObject->GetOrAddMember(id) : &unset, buffer);
    }
    WriteInt(buffer, flagCount);
    for (int32_t i = 0; i < flagCount; ++i) WriteInt(buffer, globalFlags[i]);
}

bool Variable_ReadGlobals(IBuffer* buffer, StagedGlobals* staged)
{
    int32_t count = 0;
    if (!ReadInt(buffer, &count) || count != VarName_GlobalCount()) return false;
    if (count > 0 && GlobalObject == nullptr) return false;
    const int64_t valuesLeft = int64_t{buffer->size} - buffer->cursor;
    if (count > valuesLeft / kSmallestValueBytes) return false;
    staged->values.reserve(size_t(count));
    for (int32_t id = 0; id < count; ++id) {
        // The value is staged before it is read, so that one left half read is freed with the
        // others by Variable_FreeStagedGlobals.
        staged->values.push_back(RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Unset});
        if (!RValue_ReadFromBuffer(&staged->values.back(), buffer)) return false;
    }
    int32_t flags = 0;
    if (!ReadInt(buffer, &flags)) return false;
    const int64_t bytesLeft = int64_t{buffer->size} - buffer->cursor;
    // Each flag is stored as a 4-byte integer, so 39 bytes left allow at most 9 flags. The test
    // comes before the reserve, so a damaged count cannot ask for a huge block.
    if (flags < 0 || flags > GlobalFlagCount || flags > bytesLeft / 4) return false;
    staged->flags.reserve(size_t(flags));
    for (int32_t i = 0; i < flags; ++i) {
        int32_t flag = 0;
        if (!ReadInt(buffer, &flag)) return false;
        staged->flags.push_back(flag != 0);
    }
    return true;
}

void Variable_ApplyGlobals(StagedGlobals* staged)
{
    for (size_t id = 0; id < staged->values.size(); ++id) {
        RValue* cell = GlobalObject->GetOrAddMember(int32_t(id));
        RValueFree(cell);
        *cell = staged->values[id];
        if (RValueKind(cell) == ValueKind_Array) GcWriteBarrier(GlobalObject, cell->array);
        if (RValueKind(cell) == ValueKind_Object) GcWriteBarrier(GlobalObject, cell->object);
    }
    // The values were moved word for word and now belong to the global cells, so the list is
    // emptied without freeing them.
    staged->values.clear();
    SetFlagCount(int32_t(staged->flags.size()));
    for (size_t i = 0; i < staged->flags.size(); ++i) globalFlags[i] = staged->flags[i];
    staged->flags.clear();
}

void Variable_FreeStagedGlobals(StagedGlobals* staged)
{
    for (RValue& value : staged->values) RValueFree(&value);
    staged->values.clear();
    staged->flags.clear();
}
