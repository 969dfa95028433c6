// Allocation with per-kind recycling, and the freeing of objects on either thread.
#include "core/objects/kw_object_base.h"

#include "core/errors/script_exception.h"
#include "core/gc/deferral_list.h"
#include "core/gc/garbage_collector.h"
#include "core/gc/garbage_collector_state.h"
#include "core/memory/memory_manager.h"
#include "core/methods/method_call.h"
#include "core/objects/variable_names.h"
#include "core/values/rvalue_cell_pool.h"
#include "core/values/value_copy.h"

KWObjectBase* ObjectFreeLists[ObjectKind_Count];

namespace {

bool IsRecyclableKind(int32_t kind)
{
    return kind == ObjectKind_Struct || kind == ObjectKind_ScriptProperty || kind == ObjectKind_Accessor;
}

// In the address sanitizer's build recyclable objects are deleted instead, so that a stale pointer to a
// freed object is a fault the sanitizer sees.
void Recycle(KWObjectBase* object, KWObjectBase** head, KWObjectBase** last)
{
#ifdef ZOROVE_SANITIZE
    (void)head;
    (void)last;
    delete object;
#else
    if (last && !*head) *last = object;
    object->freeListNext = *head;
    *head = object;
#endif
}

void ReleaseMember(RValue* value, DeferralList* list)
{
    DeferralList_Release(list, value);
    value->i64 = 0;
    value->kind = ValueKind_Undefined;
}

}  // namespace

RValue* KWObjectBase::FindDisposeMember(KWObjectBase* object)
{
    if (object->objectKind != ObjectKind_Struct || object->slotValues) return nullptr;
    int32_t id = VarName_Find("dispose");
    RValue* member = id < 0 ? nullptr : object->FindMapMember(id);
    return member && JS_IsCallable(member) ? member : nullptr;
}

// A "dispose" member of a plain struct runs before the struct goes; a script error in it is
// reported and the free goes on.
void KWObjectBase::RunDisposeMember(KWObjectBase* object)
{
    RValue* member = FindDisposeMember(object);
    if (!member) return;
    RValue result;
    RValueSetUnset(&result);
    CallMethodGuarded(object, &result, member->object);
    RValueFree(&result);
}

KWObjectBase* KWObjectBase::Allocate(uint32_t slots, uint32_t memberKind, int32_t kind, bool withSlotArray)
{
    KWObjectBase* object = kind >= 0 && kind < ObjectKind_Count ? ObjectFreeLists[kind] : nullptr;
    if (object) {
        ObjectFreeLists[kind] = object->freeListNext;
        object->freeListNext = nullptr;
        object->SetPrototype(nullptr);
        object->className = nullptr;
        object->getOwnPropertyHook = nullptr;
        object->deletePropertyHook = nullptr;
        object->defineOwnPropertyHook = nullptr;
        object->slotCount = slots;
        object->defaultMemberKind = memberKind;
    } else {
        object = new KWObjectBase(slots, memberKind);
    }
    object->objectKind = kind;
    if (withSlotArray && !object->slotValues && slots > 0) {
        object->slotValues = static_cast<RValue*>(MM_Alloc(sizeof(RValue) * slots, true));
        for (uint32_t i = 0; i < slots; ++i) object->slotValues[i].kind = memberKind;
        object->slotCapacity = slots;
    }
    GcRegisterObject(object);
    object->objectFlags = ObjectFlag_Extensible;
    return object;
}

void KWObjectBase::FreeObject(KWObjectBase* object, bool keepMap, bool runDispose)
{
    if (object->tableSlot >= 0) GcForgetObject(object);
    if (object->objectKind == ObjectKind_Method) {
        object->PrepareFree();
        delete object;
        return;
    }
    object->generation = 0;
    if (runDispose) RunDisposeMember(object);
    object->className = nullptr;
    object->SetPrototype(nullptr);
    object->objectFlags = ObjectFlag_Extensible;
    const int32_t kind = object->objectKind;
    object->Free(keepMap);  // every other kind deletes itself here
    if (IsRecyclableKind(kind)) Recycle(object, &ObjectFreeLists[kind], nullptr);
}

void KWObjectBase::RecycleOnThread(KWObjectBase* object, bool keepMap, DeferralList* list)
{
    const int32_t kind = object->objectKind;
    object->FreeOnThread(keepMap, list);  // every other kind deletes or queues itself here
    if (IsRecyclableKind(kind)) Recycle(object, &GcThreadFreeLists[kind].first, &GcThreadFreeLists[kind].last);
}

void KWObjectBase::RecycleSmallStruct(KWObjectBase* object)
{
    object->FreeMembers(true, nullptr);
    Recycle(object, &ObjectFreeLists[ObjectKind_Struct], nullptr);
}

void KWObjectBase::FreeRecycledObjects()
{
    for (KWObjectBase*& head : ObjectFreeLists) {
        while (head) {
            KWObjectBase* next = head->freeListNext;
            delete head;
            head = next;
        }
    }
}

void KWObjectBase::Free(bool keepMap)
{
    PrepareFree();
    FreeMembers(keepMap, nullptr);
}

void KWObjectBase::FreeOnThread(bool keepMap, DeferralList* list) { FreeMembers(keepMap, list); }

void KWObjectBase::FreeMembers(bool keepMap, DeferralList* list)
{
    // A plain struct has neither array; its free then makes no call for them.
    if (slotValues) {
        for (uint32_t i = 0; i < slotCapacity; ++i) ReleaseMember(&slotValues[i], list);
        MemoryManager_Free(slotValues);
        slotValues = nullptr;
    }
    slotCount = 0;
    slotCapacity = 0;
    if (variableSlots) {
        for (uint32_t i = 0; i < variableCount; ++i) ReleaseMember(&variableSlots[i], list);
        MemoryManager_Free(variableSlots);
        variableSlots = nullptr;
    }
    variableCount = 0;
    if (memberMap) {
        RValueCellChain* chain = list ? &list->cells : nullptr;
        memberMap->ForEachLive([&](MemberMap::Entry& entry) {
            entry.hash = 0;
            --memberMap->count;
            ReleaseMember(entry.value, list);
            RValueCellPool_Free(entry.value, chain);
        });
        if (!keepMap || memberMap->capacity > KeptMemberMapCapacity) {
            memberMap->Free();
            delete memberMap;
            memberMap = nullptr;
        }
    }
    // Also on the collector's thread, so the cache's stamp is left alone: a dead object's serial
    // already keeps the cache from it.
    prototype.link_ = nullptr;
}
