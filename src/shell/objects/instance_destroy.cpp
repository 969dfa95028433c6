/*
 * Takes each way of destroying an instance down to a flag and a counter; no memory is freed here.
 * DestroyInstances resolves the target and sends each instance either to ScheduleManagedDestroy or
 * to DestroyInstanceNow. The latter runs the events, through Command_DestroyInstance when the
 * destroy event is wanted, and ends in MarkDestroyed, which tells the room which of its lists has
 * changed.
 */
#include "shell/objects/instance_destroy.h"

#include "core/errors/script_error.h"
#include "core/values/value_conversion.h"
#include "net/rollback/rollback_state.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_definition.h"
#include "script/instances/room_instance_lists.h"
#include "shell/events/event_dispatch.h"
#include "shell/frame/tick.h"

#include <vector>

namespace {

void MarkDestroyed(CInstance* instance)
{
    instance->flags |= InstanceFlag_Destroyed;
    ++DestroyedInstanceCount;
    // Read after the events, so an instance that was deactivated during its own destroy event
    // reports the deactivated list.
    if (instance->flags & InstanceFlag_Deactivated)
        DeactivatedInstancesChanged = true;
    else
        ActiveInstancesChanged = true;
}

// Collected into a vector before any event runs, because events may create, destroy or deactivate
// instances while the targets are worked through. Objects that are not instances are dropped
// before the cast.
std::vector<CInstance*> Targets(CInstance* self, CInstance* other, int32_t target)
{
    std::vector<CInstance*> targets;
    InstanceIterator it;
    InstanceIterator::Init(it, target, self, other, false);
    for (KWObjectBase* object = InstanceIterator::Next(it); object != nullptr; object = InstanceIterator::Next(it)) {
        InstanceIterator::Advance(it);
        if (object->objectKind == ObjectKind_Instance) targets.push_back(static_cast<CInstance*>(object));
    }
    return targets;
}

void ScheduleManagedDestroy(CInstance* instance, bool performEvents)
{
    // The first request wins: a second one changes neither the noted frame nor the choice about
    // the destroy event.
    if (instance->flags & InstanceFlag_ManagedDestroyPending) return;
    instance->flags |= InstanceFlag_ManagedDestroyPending;
    ++PendingManagedDestroyCount;
    instance->managedDestroyFrame = Run_GetRollbackFrame();
    if (performEvents)
        instance->flags |= InstanceFlag_ManagedDestroyRunsEvent;
    else
        instance->flags &= ~InstanceFlag_ManagedDestroyRunsEvent;
}

}  // namespace

void Command_DestroyInstance(KWObjectBase* object)
{
    if (object == nullptr || object->objectKind != ObjectKind_Instance) {
        ScriptError("not an instance");
        return;
    }
    auto* instance = static_cast<CInstance*>(object);
    if (instance->flags & InstanceFlag_DestroyStarted) return;
    // Set before the events, since this flag is what stops a nested call from running them again.
    instance->flags |= InstanceFlag_DestroyStarted;
    PerformEventSafe(instance, instance, EventType_Destroy, 0);
    PerformEventSafe(instance, instance, EventType_CleanUp, 0);
    // Marked last, so both events still run on an instance without the destroyed flag.
    MarkDestroyed(instance);
}

void DestroyInstances(CInstance* self, CInstance* other, int32_t target, bool performEvents, bool immediate)
{
    for (CInstance* instance : Targets(self, other, target)) {
        const bool managed = (instance->flags & InstanceFlag_Managed) != 0;
        // Applies to immediate destroys as well. Only this instance is refused; the loop goes on
        // with the other targets.
        if (managed && ManagedChangeNesting > 0) {
            ScriptError("Unable to destroy managed object during draw or destroy event and before the rollback start event.");
            continue;
        }
        // Tested per instance at its turn: if A's destroy event destroyed B, B is still in the
        // vector but is skipped here.
        if (instance->flags & (InstanceFlag_Destroyed | InstanceFlag_Deactivated)) continue;
        if (!immediate && managed && Run_IsRollbackRunning())
            ScheduleManagedDestroy(instance, performEvents);
        else
            DestroyInstanceNow(instance, performEvents);
    }
}

void DestroyInstanceNow(CInstance* instance, bool performEvents)
{
    if (instance->flags & (InstanceFlag_Destroyed | InstanceFlag_Deactivated)) return;
    if (performEvents) {
        Command_DestroyInstance(instance);
    } else {
        // Without events only the destroy event is left out; the clean-up event still runs.
        PerformEventSafe(instance, instance, EventType_CleanUp, 0);
        MarkDestroyed(instance);
    }
}

// A missing target means self and a missing second argument means true. Immediate is false, so
// managed instances of a running rollback game are scheduled.
void DestroyInstancesDirect(CInstance* self, CInstance* other, int32_t argc, const RValue* args)
{
    const int32_t target = argc >= 1 ? RValueToInt32(&args[0]) : Target_Self;
    const bool performEvents = argc >= 2 ? RValueToBool(&args[1]) : true;
    DestroyInstances(self, other, target, performEvents, false);
}

void Command_PositionDestroy(float x, float y)
{
    RoomInstanceLists* room = CurrentRoomInstances();
    if (room == nullptr) return;
    // Gathered before the first destroy, as the events may relink the active list being walked.
    std::vector<CInstance*> covering;
    for (CInstance* instance = room->activeInstances.first; instance != nullptr; instance = instance->depthNext)
        if (instance->CollidePoint(x, y, true)) covering.push_back(instance);
    for (CInstance* instance : covering) Command_DestroyInstance(instance);
}
