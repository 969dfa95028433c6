/*
 * Keeps a non-owning link to another object and exposes it to scripts through the computed member
 * "ref". The constructor installs the getter, SetTarget changes the link, and both PrepareFree and
 * the destructor take this object off the target's list before it goes away.
 */
#include "core/objects/weak_ref.h"

#include "core/arrays/array_value.h"
#include "core/errors/script_error.h"
#include "core/gc/garbage_collector.h"
#include "core/methods/property_accessor.h"
#include "core/objects/object_prototypes.h"
#include "core/values/value_copy.h"

CWeakRef::CWeakRef()
{
    objectKind = ObjectKind_WeakRef;
    GcRegisterObject(this);
    AttachObjectPrototype(this);
    className = "WeakRef";
    // Bound to this object, so the cast to CWeakRef in GetRef holds whichever object the read goes
    // through.
    AddObjectMember(this, "ref", CreatePropertyAccessor(this, GetRef, nullptr), 0);
}

CWeakRef::~CWeakRef() { LeaveTargetList(); }

void CWeakRef::Free(bool keepMap)
{
    PrepareFree();
    FreeMembers(keepMap, nullptr);
    delete this;
}

void CWeakRef::FreeOnThread(bool keepMap, DeferralList* list)
{
    FreeMembers(keepMap, list);
    delete this;
}

void CWeakRef::PrepareFree()
{
    LeaveTargetList();
    KWObjectBase::PrepareFree();
}

void CWeakRef::SetTarget(KWObjectBase* newTarget)
{
    if (target != newTarget) LeaveTargetList();
    target = newTarget;
}

void CWeakRef::LeaveTargetList()
{
    if (!target) return;
    for (uint32_t i = 0; i < target->weakRefCount; ++i) {
        if (target->weakRefs[i] != this) continue;
        // The last entry fills the gap, so order is not kept: removing index 0 of 3 moves entry 2
        // there and leaves 2 entries.
        target->weakRefs[i] = target->weakRefs[--target->weakRefCount];
        break;
    }
    target = nullptr;
}

RValue* CWeakRef::GetRef(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t argc, RValue** args)
{
    if (argc > 0 && args[0]->i64 != ArrayIndex_None) {
        ScriptError("trying to index a property which is not an array");
        return result;
    }
    KWObjectBase* target = static_cast<CWeakRef*>(self)->target;
    RValueFree(result);
    result->flags = 0;
    if (target) {
        result->object = target;
        result->kind = ValueKind_Object;
    } else {
        result->i64 = 0;
        result->kind = ValueKind_Undefined;
    }
    return result;
}
