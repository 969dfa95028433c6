/*
 * Lets the collector reach values held by containers that are not its own objects. A store calls
 * DsProxy_Prepare, which fills the container's proxy pointer when needed or refuses, then
 * DsProxy_Store, which writes the slot. During a collection, Mark uses the recorded kind to cast
 * the untyped container pointer and walk its values.
 */
#include "stdlib/containers/ds_gc_proxy.h"

#include "core/consoles/console.h"
#include "core/gc/garbage_collector.h"
#include "core/values/value_copy.h"
#include "platform/system/thread.h"
#include "stdlib/containers/ds_grid.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_priority.h"
#include "stdlib/containers/ds_queue.h"
#include "stdlib/containers/ds_stack.h"

DS_GCProxy::DS_GCProxy(int32_t kind, void* owner) : containerKind(kind), container(owner)
{
    objectKind = ObjectKind_Container;
    GcRegisterObject(this);
    GcAddRoot(this);
}

// Producers may append to maps on other threads while the main thread marks.
bool DS_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount)
{
    // When the base call returns false, the container's values are not walked.
    if (!KWObjectBase::Mark(bitmap, bitCount)) return false;
    switch (containerKind) {
    case DsKind_Map: {
        // The lock lives until the closing brace of this case, so it covers the whole walk.
        DsMutexLock lock;
        static_cast<const CDS_Map*>(container)->MarkValues();
        break;
    }
    case DsKind_List: {
        DsMutexLock lock;
        static_cast<const CDS_List*>(container)->MarkValues();
        break;
    }
    case DsKind_Stack: static_cast<const CDS_Stack*>(container)->MarkValues(); break;
    case DsKind_Queue: static_cast<const CDS_Queue*>(container)->MarkValues(); break;
    case DsKind_Grid: static_cast<const CDS_Grid*>(container)->MarkValues(); break;
    case DsKind_Priority: static_cast<const CDS_Priority*>(container)->MarkValues(); break;
    // A detached proxy lands here with kind -1, so its null container pointer is never followed.
    default: break;
    }
    return true;
}

void DS_GCProxy::Free(bool keepMap)
{
    PrepareFree();
    FreeMembers(keepMap, nullptr);
    delete this;
}

void DS_GCProxy::FreeOnThread(bool keepMap, DeferralList* list)
{
    // Unlike Free, this skips PrepareFree and hands the caller's deferral list to FreeMembers.
    FreeMembers(keepMap, list);
    delete this;
}

bool DsProxy_Prepare(DS_GCProxy** proxy, int32_t kind, void* container, const RValue* value)
{
    // The thread test guards creation alone: once a proxy exists, a collectable value passes from
    // any thread.
    if (*proxy != nullptr || !Ds_IsCollectable(value)) return true;
    if (!ThreadIsMain()) {
        ErrorConsolePrintf("Data structure store refused off the main thread: %s\n", RValueKindName(value));
        return false;
    }
    *proxy = new DS_GCProxy(kind, container);
    return true;
}

void DsProxy_Inherit(DS_GCProxy** proxy, int32_t kind, void* container, const DS_GCProxy* sourceProxy)
{
    // The source proxy is only tested for null; the new one points at the destination container.
    if (*proxy == nullptr && sourceProxy != nullptr) *proxy = new DS_GCProxy(kind, container);
}

void DsProxy_Detach(DS_GCProxy** proxy)
{
    if (*proxy == nullptr) return;
    (*proxy)->containerKind = -1;
    (*proxy)->container = nullptr;
    GcRemoveRoot(*proxy);
    *proxy = nullptr;
}

// Only collectable values meet the barrier, and only they need the owner pushed: the owner stack
// is main-thread state, while producers store numbers and texts from any thread.
void DsProxy_Store(DS_GCProxy* proxy, RValue* slot, const RValue* value)
{
    // The proxy may still be null here, since DsProxy_Prepare makes none for such values.
    if (!Ds_IsCollectable(value)) {
        RValueAssign(slot, value);
        return;
    }
    GcOwnerScope owner(proxy);
    RValueAssign(slot, value);
}
