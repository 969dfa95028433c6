#include "core/objects/kw_object_base.h"

#include "core/arrays/array_value.h"
#include "core/gc/garbage_collector.h"
#include "core/memory/memory_manager.h"
#include "core/methods/property_accessor.h"
#include "core/objects/variable_names.h"
#include "core/objects/weak_ref.h"
#include "core/runtime/runner_state.h"
#include "core/values/rvalue_cell_pool.h"
#include "core/values/value_copy.h"

namespace {

// Accessor reads hand out a temporary that stays valid until this many later reads; each slot's
// old value is released when the slot comes round again.
constexpr int32_t kTemporaryCount = 16;
RValue temporaries[kTemporaryCount];
int32_t nextTemporary;

RValue* NextTemporary()
{
    RValue* temporary = &temporaries[nextTemporary];
    nextTemporary = (nextTemporary + 1) % kTemporaryCount;
    RValueFree(temporary);
    RValueSetUnset(temporary);
    return temporary;
}

}  // namespace

KWObjectBase::KWObjectBase(uint32_t slots, uint32_t memberKind) : slotCount(slots), defaultMemberKind(memberKind) {}

// A direct delete of an object still in the table (an explicit free, or the end of a test) leaves
// the table first, so that the collector never meets a deleted object.
KWObjectBase::~KWObjectBase()
{
    if (tableSlot >= 0) GcForgetObject(this);
    KWObjectBase::PrepareFree();
    FreeMembers(false, nullptr);
}

RValue* KWObjectBase::GetMemberRef(int32_t id)
{
    if (!memberMap) CreateMemberMap();
    RValue* cell = FindMapMember(id);
    for (KWObjectBase* link = prototype; !cell && link; link = link->prototype) cell = link->FindMapMember(id);
    if (!cell) cell = GetOrAddMapMember(id);
    if (!IsPropertyAccessor(cell)) return cell;
    RValue* temporary = NextTemporary();
    Array_GetValue(temporary, cell, this, ArrayIndex_None, false, false);
    return temporary;
}

// A variable slot is the member whether set or not; a map member is found or made in one probe.
RValue* KWObjectBase::GetOrAddMapMember(int32_t id)
{
    if (RValue* slot = VariableSlot(id)) return slot;
    if (!memberMap) CreateMemberMap();
    return memberMap->FindOrInsert(id, [this] { return NewMemberCell(); });
}

RValue* KWObjectBase::NewMemberCell()
{
    NoteShapeChange();
    RValue* cell = RValueCellPool_Alloc();
    cell->i64 = 0;
    cell->flags = 0;
    cell->kind = defaultMemberKind;
    return cell;
}

// Ids beyond the slot array fall through to the member map, so an id the caller did not size the
// slot array for is stored safely instead of written past its end.
RValue* KWObjectBase::GetOrAddMember(int32_t id) { return HasSlot(id) ? &slotValues[id] : GetOrAddMapMember(id); }

RValue* KWObjectBase::FindInMap(int32_t id) const
{
    if (!memberMap) return nullptr;
    MemberMap::Entry* entry = memberMap->Find(id);
    return entry ? entry->value : nullptr;
}

// A member by name lives in the member map or a variable slot, never in the slot array: a name's id
// may be a builtin variable's, which is also a slot position (the global object's slots are the
// global variables).
RValue* KWObjectBase::MemberByName(const char* name) { return GetOrAddMapMember(VarName_FindOrAdd(name)); }

// The own member, null when absent.
RValue* KWObjectBase::FindMemberByName(const char* name)
{
    const int32_t id = VarName_FindMemberId(name);
    return id < 0 ? nullptr : FindMapMember(id);
}

bool KWObjectBase::HasMember(const char* name) const
{
    if (!memberMap && !variableSlots) return false;
    const int32_t id = VarName_FindMemberId(name);
    if (id < 0) return false;
    const RValue* cell = FindMapMember(id);
    return cell && cell->kind != ValueKind_Unset;
}

void KWObjectBase::CreateVariableSlots(int32_t firstId, uint32_t count)
{
    if (count == 0) return;
    variableSlots = static_cast<RValue*>(MM_Alloc(sizeof(RValue) * count, true));
    for (uint32_t i = 0; i < count; ++i) variableSlots[i].kind = defaultMemberKind;
    variableBase = firstId;
    variableCount = count;
}

void KWObjectBase::CreateMemberMap()
{
    memberMap = new MemberMap{};
    memberMap->Init(8);
}

void KWObjectBase::AddWeakRef(CWeakRef* weakRef)
{
    weakRefs = static_cast<CWeakRef**>(MM_Realloc(weakRefs, sizeof(CWeakRef*) * (weakRefCount + 1)));
    weakRefs[weakRefCount++] = weakRef;
    GcWriteBarrier(this, weakRef);
}

// Every dead object passes here and few have weak references: those without make no call.
void KWObjectBase::PrepareFree()
{
    if (!weakRefs) return;
    for (uint32_t i = 0; i < weakRefCount; ++i) weakRefs[i]->target = nullptr;
    MemoryManager_Free(weakRefs);
    weakRefs = nullptr;
    weakRefCount = 0;
}

RValue* KWObjectBase::FindDisposeMethod()
{
    static CachedVarId disposeName{"@@Dispose@@"};
    if (!RunnerStarted) return nullptr;
    const int32_t disposeId = VarName_FindCached(&disposeName);
    if (disposeId < 0) return nullptr;
    RValue* cell = FindMember(disposeId);
    return cell && RValueKind(cell) == ValueKind_Object ? cell : nullptr;
}
