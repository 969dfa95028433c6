// The locals objects of script calls, beyond the inline take and give-back of vm_locals.h. A
// call's locals die when it returns, and a script calling others makes and frees one per call, so
// the freed ones wait in a pool with their member map emptied but kept: the next call takes one
// back without allocating. The collector holds every locals object from the pool's making it to
// the pool's freeing it (GcHoldObject): a running call's locals are a root, and taking one from
// the pool or giving it back does not touch the collector's table. The locals a code's
// instructions name live in variable slots (an array of VMLocalSlotLimit cells that a pooled
// object keeps, every cell unset while it waits), so a call finds them by index and its end walks
// no map. Main thread only.
#include "script/vm/vm_locals.h"

#include "core/gc/garbage_collector.h"
#include "core/gc/held_objects.h"
#include "core/memory/memory_manager.h"
#include "core/objects/variable_names.h"
#include "core/values/value.h"
#include "script/code/code.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

VMLocalsPool VMPooledLocals;
VMSlotStack VMFrameSlots;

namespace {

// The kinds no callable check looks into any further.
bool IsPlain(uint32_t kind) { return ValueKind_IsPrimitive(kind) || kind == ValueKind_Unset; }

// The ordinary free looks at a "dispose" member (and runs it when callable). Locals holding only
// plain values give it nothing to do, so the name is looked up only for the others.
bool HasDisposeMember(const KWObjectBase* locals)
{
    if (!locals->memberMap || locals->memberMap->count == 0) return false;
    bool other = false;
    locals->ForEachOwnMember([&other](int32_t, const RValue* cell) { other = other || !IsPlain(RValueKind(cell)); });
    if (!other) return false;
    static CachedVarId dispose{"dispose"};
    const int32_t id = VarName_FindCached(&dispose);
    return id >= 0 && locals->FindMapMember(id);
}

bool Poolable(const KWObjectBase* locals) { return VMPoolLocals && VMPooledLocals.count < VMLocalsPoolLimit && !HasDisposeMember(locals); }

// Slots for the ids from `first` on, all unset; the array stays with the object while it is pooled.
void GiveSlots(KWObjectBase* locals, int32_t first, int32_t count)
{
    if (count <= 0 || count > VMLocalSlotLimit) {
        locals->variableCount = 0;
        return;
    }
    if (!locals->variableSlots) {
        locals->variableSlots = static_cast<RValue*>(MM_Alloc(sizeof(RValue) * VMLocalSlotLimit, false));
        for (int32_t i = 0; i < VMLocalSlotLimit; ++i) locals->variableSlots[i] = VMUnsetCell;
    }
    locals->variableBase = first;
    locals->variableCount = static_cast<uint32_t>(count);
}

// Empties the slots and lets the ordinary free see no slots, which would free the array; the map
// and everything else go as they always did.
void EmptyKeepingSlots(KWObjectBase* locals)
{
    VM_EmptyLocalSlots(locals);
    RValue* slots = locals->variableSlots;
    locals->variableSlots = nullptr;
    locals->Free(true);
    locals->variableSlots = slots;
}

void FreeHeld(KWObjectBase* locals)
{
    GcForgetHeldObject(locals);
    KWObjectBase::FreeObject(locals, false);
}

// The pooled objects go with the globals, as every other object does at the game's end.
void FreePool()
{
    while (VMPooledLocals.head) {
        KWObjectBase* locals = VMPooledLocals.head;
        VMPooledLocals.head = locals->freeListNext;
        locals->freeListNext = nullptr;
        FreeHeld(locals);
    }
    VMPooledLocals.count = 0;
}

KWObjectBase* MakeHeld(int32_t count)
{
    KWObjectBase* locals = KWObjectBase::Allocate(static_cast<uint32_t>(count), ValueKind_Unset, ObjectKind_Struct, false);
    GcHoldObject(locals);
    GcRegisterHeldRelease(FreePool);
    locals->className = "Locals";
    return locals;
}

// A level entered with its slot cells alone now has a locals object of its own: its frame
// becomes the general one, with the caller's locals object (none, as such a level's caller has
// none), so that leaving the level frees this one.
void KeepCallerLocalsInFrame(const VMExec* run)
{
    // The run's own level is entered by no call: its record never is such a frame.
    if (run->callDepth == 0) return;
    uint8_t* frame = run->frame;
    uint32_t tag;
    std::memcpy(&tag, frame + offsetof(VMCallFrame, tag), sizeof tag);
    if (!(tag & VMFrameSlotCellsFlag)) return;
    tag &= ~VMFrameSlotCellsFlag;
    const int32_t callerLocalsGiven = 1;
    KWObjectBase* const callerLocals = nullptr;
    std::memcpy(frame + offsetof(VMCallFrame, tag), &tag, sizeof tag);
    std::memcpy(frame + offsetof(VMCallFrame, callerLocalsGiven), &callerLocalsGiven, sizeof callerLocalsGiven);
    std::memcpy(frame + offsetof(VMCallFrame, locals), &callerLocals, sizeof callerLocals);
}

}  // namespace

void VM_EmptySlotsFrom(RValue* cell, RValue* end)
{
    for (; cell < end; ++cell) {
        RValueFree(cell);
        *cell = VMUnsetCell;
    }
}

KWObjectBase* VM_MakeLocalsSlowly(int32_t count, int32_t firstSlotId, int32_t slotCount)
{
    if (count < 0) count = 0;
    KWObjectBase* locals = VMPooledLocals.head ? VM_TakePooledLocals(count) : MakeHeld(count);
    GiveSlots(locals, firstSlotId, slotCount);
    return locals;
}

void VM_FreeLocalsSlowly(KWObjectBase* locals)
{
    if (!Poolable(locals)) {
        FreeHeld(locals);
        return;
    }
    EmptyKeepingSlots(locals);
    VM_PoolEmptiedLocals(locals);
}

KWObjectBase* VM_MakeLocalsFromSlots(VMExec* run)
{
    const VMBuffer* buffer = run->buffer;
    KWObjectBase* locals = VM_MakeLocals(run->code->localsCount, buffer->firstSlotLocal, buffer->localSlotCount);
    std::copy_n(run->slotCells, locals->variableCount, locals->variableSlots);
    KeepCallerLocalsInFrame(run);
    run->locals = locals;
    run->localsGiven = 0;
    ++run->localsEpoch;
    return locals;
}
