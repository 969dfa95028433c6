// Marking: the collector drains its grey stack through Mark, which stamps the object and pushes
// everything it holds.
#include "core/gc/garbage_collector.h"
#include "core/gc/garbage_collector_state.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/weak_ref.h"

namespace {

// An object outside the collector's table has tableSlot -1 and sets no bit, and neither does a
// slot at or past bitCount, which would write beyond the bitmap. Slot 37 sets bit 5 of word 1.
void SetBit(const KWObjectBase* object, uint32_t* bitmap, int32_t bitCount)
{
    if (object->tableSlot >= 0 && object->tableSlot < bitCount)
        bitmap[object->tableSlot >> 5] |= 1u << (object->tableSlot & 31);
}

// False for a null object pointer as well as for other kinds, so callers dereference value->object
// without a check of their own.
bool HoldsObject(const RValue* value)
{
    uint32_t kind = RValueKind(value);
    return (kind == ValueKind_Array || kind == ValueKind_Object || kind == ValueKind_Accessor) && value->object;
}

}  // namespace

bool KWObjectBase::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!Gc.forceMark && generation > Gc.maxMarkingGeneration) return false;
    // The force lets one object past the generation test, whatever its generation, and is spent
    // here even if that object turns out to be marked already.
    Gc.forceMark = false;
    if (GcIsMarked(this)) return false;
    // Stamped before anything it holds is queued, so that a cycle leading back here ends at the
    // test above.
    markStamp = Gc.epoch;
    ++Gc.markedCount;
    objectFlags &= ~ObjectFlag_Disposed;
    SetBit(this, bitmap, bitCount);
    GcQueueForMark(prototype, false);
    ForEachOwnMember([](int32_t, RValue* cell) { GcMarkValue(cell); });
    for (uint32_t i = 0; i < slotCapacity; ++i) GcMarkValue(&slotValues[i]);
    for (uint32_t i = 0; i < weakRefCount; ++i) GcQueueForMark(weakRefs[i], false);
    return true;
}

void KWObjectBase::MarkSelf(uint32_t* bitmap, int32_t bitCount)
{
    markStamp = Gc.epoch;
    SetBit(this, bitmap, bitCount);
}

// Goes one level deep: each held object gets its stamp and bit through MarkSelf, but nothing is
// queued and markedCount stays as it was.
void KWObjectBase::MarkChildren(uint32_t* bitmap, int32_t bitCount)
{
    if (prototype) prototype->MarkSelf(bitmap, bitCount);
    ForEachOwnMember([&](int32_t, RValue* cell) {
        if (HoldsObject(cell)) cell->object->MarkSelf(bitmap, bitCount);
    });
    for (uint32_t i = 0; i < slotCapacity; ++i)
        if (HoldsObject(&slotValues[i])) slotValues[i].object->MarkSelf(bitmap, bitCount);
}
