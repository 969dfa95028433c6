/*
 * Queues three objects held in globals for the collector's mark, and queues none of them while
 * there is no current room.
 */
#include "core/gc/collector_services.h"

#include "core/gc/garbage_collector.h"
#include "draw/views/camera.h"
#include "net/debugger/debugger_link.h"
#include "rooms/rooms/room.h"

void Gc_PushRunnerRoots()
{
    if (!CurrentRoom) return;
    GcQueueForMark(reinterpret_cast<KWObjectBase*>(LayerScriptInstance), true);
    GcQueueForMark(CameraCallbackSelf, true);
    GcQueueForMark(reinterpret_cast<KWObjectBase*>(DebuggerInstance), true);
}
