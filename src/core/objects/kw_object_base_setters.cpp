// The typed member setters that builtins use to fill the structs they return. Each does nothing
// on an object that is not extensible.
#include "core/gc/garbage_collector.h"
#include "core/objects/kw_object_base.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"

namespace {

// The member's cell with its old value released, or null for an object that takes no members.
RValue* PrepareMember(KWObjectBase* object, const char* name)
{
    if (!object->IsExtensible()) return nullptr;
    RValue* cell = object->MemberByName(name);
    // The old value goes before the new one is written. The caller must then store payload, kind
    // and flags together, since the kind decides how the payload is read.
    RValueRelease(cell);
    return cell;
}

// Numbers and booleans both keep their payload as a double; only the kind tells them apart.
void StoreNumber(KWObjectBase* object, const char* name, double number, uint32_t kind, uint32_t memberFlags)
{
    if (RValue* cell = PrepareMember(object, name)) {
        cell->real = number;
        cell->kind = kind;
        cell->flags = memberFlags;
    }
}

}  // namespace

void KWObjectBase::AddStringMember(KWObjectBase* object, const char* name, const char* text, uint32_t memberFlags)
{
    if (RValue* cell = PrepareMember(object, name)) {
        RValueInitString(cell, text);
        cell->flags = memberFlags;
    }
}

// Does not go through PrepareMember: RValueAssign receives the cell with its old value still in
// it. The flags are written last, so the member ends with the caller's attributes whatever the
// assignment did to them.
void KWObjectBase::AddValueMember(KWObjectBase* object, const char* name, const RValue* value, uint32_t memberFlags)
{
    if (!object->IsExtensible()) return;
    RValue* cell = object->MemberByName(name);
    // Names the object as owner for the assignment below, so it has to be in place first.
    // AddObjectMember calls the write barrier itself instead.
    GcOwnerScope owner(object);
    RValueAssign(cell, value);
    cell->flags = memberFlags;
}

void KWObjectBase::AddIntMember(KWObjectBase* object, const char* name, int32_t number, uint32_t memberFlags)
{
    // A double holds every int32_t exactly, so nothing is lost by storing it as ValueKind_Number.
    StoreNumber(object, name, number, ValueKind_Number, memberFlags);
}

void KWObjectBase::AddRealMember(KWObjectBase* object, const char* name, double number, uint32_t memberFlags)
{
    StoreNumber(object, name, number, ValueKind_Number, memberFlags);
}

void KWObjectBase::AddObjectMember(KWObjectBase* object, const char* name, KWObjectBase* stored, uint32_t memberFlags)
{
    if (RValue* cell = PrepareMember(object, name)) {
        cell->object = stored;
        cell->kind = ValueKind_Object;
        cell->flags = memberFlags;
        // Tells the collector that this object now refers to the stored one, which matters when
        // the holder belongs to an older generation that a partial collection does not walk.
        GcWriteBarrier(object, stored);
    }
}

// The pointer gets no write barrier, and MarkChildren does not follow a cell of this kind.
void KWObjectBase::AddPtrMember(KWObjectBase* object, const char* name, void* pointer, uint32_t memberFlags)
{
    if (RValue* cell = PrepareMember(object, name)) {
        cell->ptr = pointer;
        cell->kind = ValueKind_Ptr;
        cell->flags = memberFlags;
    }
}

// Keeps its own integer kind because a double is exact only up to 2^53; beyond that, neighbouring
// values would merge.
void KWObjectBase::AddInt64Member(KWObjectBase* object, const char* name, int64_t number, uint32_t memberFlags)
{
    if (RValue* cell = PrepareMember(object, name)) {
        cell->i64 = number;
        cell->kind = ValueKind_Int64;
        cell->flags = memberFlags;
    }
}

void KWObjectBase::AddBoolMember(KWObjectBase* object, const char* name, int32_t truth, uint32_t memberFlags)
{
    // Only the low byte of truth counts: 1 and 257 store 1.0, while 256 stores 0.0.
    StoreNumber(object, name, (truth & 0xFF) != 0 ? 1.0 : 0.0, ValueKind_Bool, memberFlags);
}
