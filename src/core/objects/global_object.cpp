/*
 * Creates the global-variables struct and its root container, registers both with the collector,
 * and at shutdown has the collector release them before the pointer is cleared.
 */
#include "core/objects/global_object.h"

#include "core/gc/garbage_collector.h"
#include "core/gc/garbage_collector_state.h"
#include "core/objects/gc_object_container.h"
#include "core/objects/kw_object_base.h"
#include "core/values/value.h"

KWObjectBase* GlobalObject = nullptr;

void GlobalObject_Create(uint32_t slots)
{
    if (GlobalObject != nullptr) return;
    // Both live as long as the game; younger collections start their marking from them.
    const int32_t generation = GcNewObjectGeneration();
    // The generation for new objects is shared collector state: it is raised for these two
    // allocations and put back below, or later objects would start in the oldest generation too.
    GcSetNewObjectGeneration(GcOldestGeneration);
    GlobalObject = KWObjectBase::Allocate(slots, ValueKind_Unset, ObjectKind_Struct, slots > 0);
    auto* rootContainer = new GCObjectContainer();
    KWObjectBase::AddObjectMember(GlobalObject, "ObjectContainer", rootContainer, 0);
    GcSetNewObjectGeneration(generation);
    GcRegisterGlobals(GlobalObject, rootContainer);
}

void GlobalObject_Release()
{
    GcReleaseGlobals();
    GlobalObject = nullptr;
}
