/*
 * Runs an instance's clean-up event and destroys instances at once by id or, for managed ones,
 * when their frame comes due.
 */
#include "rooms/rooms/room_events.h"

#include "script/instances/instance.h"
#include "script/instances/object_definition.h"
#include "shell/events/event_dispatch.h"
#include "shell/frame/tick.h"
#include "shell/objects/instance_destroy.h"

void RoomEvents_CleanUp(CInstance* instance) { PerformEventSafe(instance, instance, EventType_CleanUp, 0); }

void RoomEvents_DestroyInstance(int32_t id) { DestroyInstances(nullptr, nullptr, id, true, false); }

bool RoomEvents_CarryOutManagedDestroy(CInstance* instance, bool rollback)
{
    // With the confirmed frame at 10, a destroy from frame 9 is carried out and one from 10 waits.
    // In a rollback to frame 10, the one from 10 goes too.
    const int64_t limit = rollback ? Run_GetRollbackFrame() + 1 : Run_GetConfirmedFrame();
    if (instance->managedDestroyFrame >= limit) return false;
    // Read before the next line clears the flag that holds it.
    const bool performEvents = (instance->flags & InstanceFlag_ManagedDestroyRunsEvent) != 0;
    instance->flags &= ~(InstanceFlag_ManagedDestroyPending | InstanceFlag_ManagedDestroyRunsEvent);
    --PendingManagedDestroyCount;
    DestroyInstanceNow(instance, performEvents);
    return true;
}
