// The global variables: members of the global object keyed by variable id, their reads and
// writes for compiled code and the VM, the per-id global flags, and their block of the game save.
// Invariant: the flags cover exactly flagCount ids from 100000; the array owner is the same after
// a global read as before it. Main thread only.
#pragma once

#include "core/arrays/array_value.h"
#include "core/objects/global_object.h"
#include "core/objects/kw_object_base.h"
#include "core/values/value_copy.h"

#include <cstdint>
#include <vector>

class IBuffer;

// Every read and write; the inline ones below answer a set plain value in the global object's slot
// array and pass everything else here.
bool Variable_GlobalReadAny(int32_t id, int32_t arrayIndex, RValue* out, bool byReference, bool forWrite);
void Variable_GlobalWriteAny(int32_t id, int32_t arrayIndex, const RValue* value);

// The global object's slot array holds the globals: true when it has a cell for the id.
inline bool Variable_HasGlobalSlot(int32_t id) { return GlobalObject != nullptr && GlobalObject->HasSlot(id); }

// False when no global variables exist (no global object, or one without member capacity). An
// unset variable named like a builtin function reads as a method value calling that builtin.
// Inline because game code reads and writes counters and flags of the game on every pass: a set
// value holding no reference is copied as it stands, with no owner, accessor or builtin name. The
// general paths work on copies (so that a caller's local value may stay in registers): `out` and
// `value` are never the global's own cell.
inline bool Variable_GlobalRead(int32_t id, int32_t arrayIndex, RValue* out, bool byReference, bool forWrite)
{
    if (Variable_HasGlobalSlot(id) && arrayIndex == ArrayIndex_None && !byReference) [[likely]] {
        const RValue* cell = &GlobalObject->slotValues[id];
        if (IsPlainSetKind(cell->kind) && !IsReferenceKind(out->kind)) [[likely]] {
            RValueCopyPlainWords(out, cell);
            return true;
        }
    }
    RValue held = *out;
    const RValueWriteBack back{out, &held};
    return Variable_GlobalReadAny(id, arrayIndex, &held, byReference, forWrite);
}

// A variable written for the first time gets the member flags 7; others keep theirs.
inline void Variable_GlobalWrite(int32_t id, int32_t arrayIndex, const RValue* value)
{
    if (Variable_HasGlobalSlot(id) && arrayIndex == ArrayIndex_None && !IsReferenceKind(value->kind)) [[likely]] {
        RValue* cell = &GlobalObject->slotValues[id];
        if (IsPlainSetKind(cell->kind)) [[likely]] {
            cell->real = value->real;
            cell->kind = value->kind;
            return;
        }
    }
    const RValue held = *value;
    Variable_GlobalWriteAny(id, arrayIndex, &held);
}

bool Variable_IsGlobalFlagged(int32_t id);

// 10,000 flags, all clear.
void Variable_Global_Init();
void Variable_Global_Free();

void Variable_SaveGlobals(IBuffer* buffer);

// The global block of a save, read whole before anything live changes.
struct StagedGlobals {
    std::vector<RValue> values;
    std::vector<uint8_t> flags;
};
// Reads the block into `staged` without touching a global. False for another global-variable
// count (the save was made by another set of globals), a flag count past 10,000 or the bytes
// left, or a damaged value; the caller then frees what was staged. Never raises a script error.
bool Variable_ReadGlobals(IBuffer* buffer, StagedGlobals* staged);
// Replaces every global and the flags with the staged ones; `staged` is left empty.
void Variable_ApplyGlobals(StagedGlobals* staged);
void Variable_FreeStagedGlobals(StagedGlobals* staged);
