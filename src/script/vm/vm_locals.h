// The locals objects of script calls and the pool they wait in between calls (vm_locals.cpp holds
// the rest). A call of code whose locals fit its variable slots takes a pooled object and gives it
// back here, inline, touching only the object and the pool: the collector holds every pooled
// object from its making to its freeing. Everything else (an empty pool, locals in the member
// map, weak references, a "dispose" member, a full pool) goes the out-of-line way. Main thread only.
#pragma once

#include "core/gc/held_objects.h"
#include "core/objects/kw_object_base.h"
#include "core/values/value_copy.h"
#include "script/vm/vm_run.h"

#include <cstdint>
#include <cstring>

// Deeper recursion than this frees the rest of its locals the ordinary way.
constexpr int32_t VMLocalsPoolLimit = 64;

// In the address sanitizer's build locals are deleted instead, as every recycled object is there, so that a
// stale pointer to a call's locals is a fault the sanitizer sees.
#ifdef ZOROVE_SANITIZE
constexpr bool VMPoolLocals = false;
#else
constexpr bool VMPoolLocals = true;
#endif

struct VMLocalsPool {
    KWObjectBase* head = nullptr;  // linked through freeListNext
    int32_t count = 0;
};
extern VMLocalsPool VMPooledLocals;

constexpr RValue VMUnsetCell{.i64 = 0, .flags = 0, .kind = ValueKind_Unset};

// The way a call takes locals whose slots the pooled object cannot give at once, and gives back
// locals that hold more than their slots.
KWObjectBase* VM_MakeLocalsSlowly(int32_t count, int32_t firstSlotId, int32_t slotCount);
void VM_FreeLocalsSlowly(KWObjectBase* locals);

// The first pooled object, for a call of `count` locals. The collector's flags stay: the object is
// still held, and may sit on the grey stack. A new serial, so that an array that named the old
// call's locals as its owner never takes the new call's for it.
inline KWObjectBase* VM_TakePooledLocals(int32_t count)
{
    KWObjectBase* locals = VMPooledLocals.head;
    VMPooledLocals.head = locals->freeListNext;
    --VMPooledLocals.count;
    locals->freeListNext = nullptr;
    locals->slotCount = static_cast<uint32_t>(count);
    GcRenewSerial(locals);
    locals->objectFlags = ObjectFlag_Extensible | (locals->objectFlags & (ObjectFlag_Held | ObjectFlag_Queued));
    locals->className = "Locals";
    return locals;
}

// Puts emptied locals first in the pool.
inline void VM_PoolEmptiedLocals(KWObjectBase* locals)
{
    locals->freeListNext = VMPooledLocals.head;
    VMPooledLocals.head = locals;
    ++VMPooledLocals.count;
}

// Releases and unsets the slots' values from `cell` on; the slot array stays with the object.
void VM_EmptySlotsFrom(RValue* cell, RValue* end);

// The same for all of a call's slots. The values a common call leaves there hold nothing, so
// they are unset here and the first that holds something goes out of line with the rest, which
// keeps every call out of this loop.
inline void VM_EmptyLocalSlots(KWObjectBase* locals)
{
    RValue* cell = locals->variableSlots;
    RValue* const end = cell + locals->variableCount;
    locals->variableCount = 0;
    for (; cell < end; ++cell) {
        if (KindNeedsFree(RValueKind(cell))) [[unlikely]] return VM_EmptySlotsFrom(cell, end);
        *cell = VMUnsetCell;
    }
}

// Whether the locals hold nothing besides their slots (an emptied member map is nothing).
inline bool VM_LocalsHoldOnlySlots(const KWObjectBase* locals)
{
    return !(locals->memberMap && locals->memberMap->count > 0) && !locals->weakRefs && !locals->slotValues;
}

// The locals object of a call. The locals with ids from `firstSlotId` on, `slotCount` of them (at
// most VMLocalSlotLimit), live in variable slots, which the fast loop reads by index; any other
// local lives in the member map.
inline KWObjectBase* VM_MakeLocals(int32_t count, int32_t firstSlotId, int32_t slotCount)
{
    const KWObjectBase* pooled = VMPooledLocals.head;
    if (!pooled || !pooled->variableSlots || count < 0 || slotCount <= 0 || slotCount > VMLocalSlotLimit) [[unlikely]]
        return VM_MakeLocalsSlowly(count, firstSlotId, slotCount);
    KWObjectBase* locals = VM_TakePooledLocals(count);
    locals->variableBase = firstSlotId;
    locals->variableCount = static_cast<uint32_t>(slotCount);
    return locals;
}

// The cells of the levels that keep their slot locals on the slot stack instead of in a locals
// object, innermost last. Such a cell holds only values that hold nothing (the fast loop writes no
// other; anything else asks for the locals object first), so the collector need not see the cells
// and a level's end drops them without releasing anything.
constexpr int32_t VMSlotStackCells = 4096;
struct VMSlotStack {
    RValue cells[VMSlotStackCells];
    RValue* top = cells;
};
extern VMSlotStack VMFrameSlots;

// The cells a level's start unsets whether it takes them or not: two plain writes cost less than
// counting them, and the room past the top always holds this many.
constexpr int32_t VMSlotCellsUnsetAtOnce = 2;
static_assert(VMSlotCellsUnsetAtOnce <= VMLocalSlotLimit);

// `count` unset cells for a level, or null when they do not fit. The count is a buffer's slot
// count, never past VMLocalSlotLimit, so the fixed mark alone answers whether they fit.
inline RValue* VM_TakeSlotCells(int32_t count)
{
    RValue* cells = VMFrameSlots.top;
    if (cells > VMFrameSlots.cells + (VMSlotStackCells - VMLocalSlotLimit)) [[unlikely]]
        return nullptr;
    // Copied whole, the two cells are two wide writes of one register; assigned, four narrow ones.
    static constexpr RValue unsetCells[] = {VMUnsetCell, VMUnsetCell};
    static_assert(sizeof unsetCells == sizeof(RValue) * VMSlotCellsUnsetAtOnce);
    std::memcpy(static_cast<void*>(cells), unsetCells, sizeof unsetCells);
    for (int32_t i = VMSlotCellsUnsetAtOnce; i < count; ++i) cells[i] = VMUnsetCell;
    VMFrameSlots.top = cells + count;
    return cells;
}

// The end of a call's locals: back to the pool, or freed.
inline void VM_FreeLocals(KWObjectBase* locals)
{
    if (!VMPoolLocals || VMPooledLocals.count >= VMLocalsPoolLimit || !VM_LocalsHoldOnlySlots(locals)) [[unlikely]] {
        VM_FreeLocalsSlowly(locals);
        return;
    }
    VM_EmptyLocalSlots(locals);
    locals->slotCount = 0;
    locals->SetPrototype(nullptr);
    VM_PoolEmptiedLocals(locals);
}
