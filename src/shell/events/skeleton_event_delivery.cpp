// Skeleton events reach the instance as other events. The event's map is made before the event
// and destroyed after it by the handle taken before, since the event's code may make and destroy
// maps of its own; event_data is restored to what it was.
#include "shell/events/skeleton_event_delivery.h"

#include "script/instances/object_definition.h"
#include "shell/events/event_dispatch.h"
#include "shell/events/event_passes.h"
#include "sprites/skeletons/skeleton_events.h"
#include "stdlib/containers/ds_extension_access.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_map_producers.h"

namespace {

constexpr int32_t AnimationEventSubtype = 59;
constexpr int32_t AnimationUpdateSubtype = 58;

void AnimationEvent(CInstance* instance, const char* name, int32_t track, int32_t intValue, float floatValue, const char* text)
{
    const DsMapEntry entries[] = {{"name", 0, name}, {"track", double(track), nullptr}, {"integer", double(intValue), nullptr},
        {"float", double(floatValue), nullptr}, {"string", 0, text}};
    const int32_t map = CreateDsMap(entries);
    const int32_t outer = EventDataMapId;
    EventDataMapId = map;
    PerformEventSafe(instance, instance, EventType_Other, AnimationEventSubtype);
    EventDataMapId = outer;
    if (map >= 0) {
        DsMutexLock lock;
        DsMap_DestroyLocked(map);
    }
}

void AnimationUpdate(CInstance* instance) { PerformEventSafe(instance, instance, EventType_Other, AnimationUpdateSubtype); }

}  // namespace

void SkeletonEvents_Install() { Skeleton_SetEventSink({AnimationEvent, AnimationUpdate}); }
