#include "rooms/rooms/room_events.h"

#include "core/instances/object_definition.h"
#include "shell/events/event_dispatch.h"
#include "shell/objects/instance_destroy.h"

void RoomEvents_CleanUp(CInstance* instance) { PerformEventSafe(instance, instance, EventType_CleanUp, 0); }

void RoomEvents_DestroyInstance(int32_t id) { DestroyInstances(nullptr, nullptr, id, true, false); }
