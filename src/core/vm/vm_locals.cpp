// The locals objects of script calls. A call's locals die when it returns, and a script calling
// others makes and frees one per call, so the freed ones wait in a pool with their member map
// emptied but kept: the next call takes one back without allocating. The collector holds every
// locals object from the pool's making it to the pool's freeing it (GcHoldObject): a running
// call's locals are a root, and taking one from the pool or giving it back does not touch the
// collector's table. A pooled object gets a new serial when taken, so an array that named the old
// call's locals as its owner never takes the new call's for it. The locals a code's instructions name
// live in variable slots (an array of VMLocalSlotLimit cells that a pooled object keeps, every
// cell unset while it waits), so a call finds them by index and its end walks no map. Main thread
// only.
#include "core/vm/vm_run.h"

#include "core/gc/garbage_collector.h"
#include "core/gc/held_objects.h"
#include "core/memory/memory_manager.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/variable_names.h"
#include "core/values/value.h"
#include "core/values/value_copy.h"

#include <cstdint>

namespace {

// Deeper recursion than this frees the rest of its locals the ordinary way.
constexpr int32_t LocalsPoolLimit = 64;

KWObjectBase* LocalsPool = nullptr;
int32_t LocalsPoolCount = 0;

// The kinds no callable check looks into any further.
bool IsPlain(uint32_t kind) { return ValueKind_IsPrimitive(kind) || kind == ValueKind_Unset; }

// The ordinary free looks at a "dispose" member (and runs it when callable). Locals holding only
// plain values give it nothing to do, so the name is looked up only for the others.
bool HasMapMembers(const KWObjectBase* locals) { return locals->memberMap && locals->memberMap->count > 0; }

bool HasDisposeMember(const KWObjectBase* locals)
{
    if (!HasMapMembers(locals)) return false;
    bool other = false;
    locals->ForEachOwnMember([&other](int32_t, const RValue* cell) { other = other || !IsPlain(RValueKind(cell)); });
    if (!other) return false;
    static CachedVarId dispose{"dispose"};
    const int32_t id = VarName_FindCached(&dispose);
    return id >= 0 && locals->FindMapMember(id);
}

// In the sanitizer build locals are deleted instead, as every recycled object is there, so that a
// stale pointer to a call's locals is a fault the sanitizer sees.
#ifdef ZOROVE_SANITIZE
constexpr bool PoolLocals = false;
#else
constexpr bool PoolLocals = true;
#endif

bool Poolable(const KWObjectBase* locals) { return PoolLocals && LocalsPoolCount < LocalsPoolLimit && !HasDisposeMember(locals); }

constexpr RValue UnsetCell{.i64 = 0, .flags = 0, .kind = ValueKind_Unset};

// Slots for the ids from `first` on, all unset; the array stays with the object while it is pooled.
void GiveSlots(KWObjectBase* locals, int32_t first, int32_t count)
{
    if (count <= 0 || count > VMLocalSlotLimit) {
        locals->variableCount = 0;
        return;
    }
    if (!locals->variableSlots) {
        locals->variableSlots = static_cast<RValue*>(MM_Alloc(sizeof(RValue) * VMLocalSlotLimit, false));
        for (int32_t i = 0; i < VMLocalSlotLimit; ++i) locals->variableSlots[i] = UnsetCell;
    }
    locals->variableBase = first;
    locals->variableCount = static_cast<uint32_t>(count);
}

// Releases and unsets the slots' values and lets the ordinary free see no slots, which would free
// the array; the map and everything else go as they always did. Locals that hold nothing besides
// their slots (the common call) are left as that free leaves them without walking it.
void EmptyKeepingSlots(KWObjectBase* locals)
{
    RValue* slots = locals->variableSlots;
    for (uint32_t i = 0; i < locals->variableCount; ++i) {
        RValueFree(&slots[i]);
        slots[i] = UnsetCell;
    }
    locals->variableCount = 0;
    if (!HasMapMembers(locals) && !locals->weakRefs && !locals->slotValues) {
        locals->slotCount = 0;
        locals->SetPrototype(nullptr);
        return;
    }
    locals->variableSlots = nullptr;
    locals->Free(true);
    locals->variableSlots = slots;
}

// The collector's flags stay: the object is still held, and may sit on the grey stack.
KWObjectBase* TakePooled(int32_t count)
{
    KWObjectBase* locals = LocalsPool;
    LocalsPool = locals->freeListNext;
    --LocalsPoolCount;
    locals->freeListNext = nullptr;
    locals->slotCount = static_cast<uint32_t>(count);
    GcRenewSerial(locals);
    locals->objectFlags = ObjectFlag_Extensible | (locals->objectFlags & (ObjectFlag_Held | ObjectFlag_Queued));
    return locals;
}

void FreeHeld(KWObjectBase* locals)
{
    GcForgetHeldObject(locals);
    KWObjectBase::FreeObject(locals, false);
}

// The pooled objects go with the globals, as every other object does at the game's end.
void FreePool()
{
    while (LocalsPool) {
        KWObjectBase* locals = LocalsPool;
        LocalsPool = locals->freeListNext;
        locals->freeListNext = nullptr;
        FreeHeld(locals);
    }
    LocalsPoolCount = 0;
}

KWObjectBase* MakeHeld(int32_t count)
{
    KWObjectBase* locals = KWObjectBase::Allocate(static_cast<uint32_t>(count), ValueKind_Unset, ObjectKind_Struct, false);
    GcHoldObject(locals);
    GcRegisterHeldRelease(FreePool);
    return locals;
}

}  // namespace

KWObjectBase* VM_MakeLocals(int32_t count, int32_t firstSlotId, int32_t slotCount)
{
    if (count < 0) count = 0;
    KWObjectBase* locals = LocalsPool ? TakePooled(count) : MakeHeld(count);
    locals->className = "Locals";
    GiveSlots(locals, firstSlotId, slotCount);
    return locals;
}

void VM_FreeLocals(KWObjectBase* locals)
{
    if (!Poolable(locals)) {
        FreeHeld(locals);
        return;
    }
    EmptyKeepingSlots(locals);
    locals->freeListNext = LocalsPool;
    LocalsPool = locals;
    ++LocalsPoolCount;
}
