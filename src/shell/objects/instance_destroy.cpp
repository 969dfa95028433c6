#include "shell/objects/instance_destroy.h"

#include "core/instances/instance.h"
#include "core/instances/instance_table.h"
#include "core/instances/object_definition.h"
#include "shell/events/event_dispatch.h"

#include <vector>

void DestroyInstances(CInstance* self, CInstance* other, int32_t target, bool runDestroyEvent)
{
    // The targets are gathered first: the events may create or destroy instances.
    std::vector<CInstance*> targets;
    InstanceIterator it;
    InstanceIterator::Init(it, target, self, other, false);
    for (KWObjectBase* object = InstanceIterator::Next(it); object != nullptr; object = InstanceIterator::Next(it)) {
        InstanceIterator::Advance(it);
        if (object->objectKind == ObjectKind_Instance) targets.push_back(static_cast<CInstance*>(object));
    }
    for (CInstance* instance : targets) {
        if ((instance->flags & InstanceFlags_Inactive) != 0) continue;
        if (runDestroyEvent) PerformEventSafe(instance, instance, EventType_Destroy, 0);
        PerformEventSafe(instance, instance, EventType_CleanUp, 0);
        instance->flags |= InstanceFlag_Destroyed;
    }
}
