// Destroying instances, as instance_destroy, position_destroy and the layer manager do it: the
// destroy event (when asked) and the clean-up event run once, then the instance is marked
// destroyed for the room to remove at the end of the pass. A managed instance of a running
// rollback game is scheduled instead, for the room to destroy once its frame is confirmed.
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;
class KWObjectBase;
struct RValue;

// Nothing happens to an instance whose destroy has already begun, so instance_destroy() in a
// destroy event does not recurse.
void Command_DestroyInstance(KWObjectBase* instance);
// The instances the target names when the call begins; those its events create are not reached.
// Destroyed and deactivated ones are left alone.
void DestroyInstances(CInstance* self, CInstance* other, int32_t target, bool performEvents, bool immediate);
// Destroys one live instance at once, whatever the rollback session's lock: its destroy event
// (when asked) and clean-up event, then the destroyed mark. The runner's own destroys use it (a
// managed destroy whose frame is confirmed, a rolled-back instance the state no longer holds).
void DestroyInstanceNow(CInstance* instance, bool performEvents);
// instance_destroy from compiled code: no arguments destroy self with events; the first names
// the target, the second whether the destroy event runs.
void DestroyInstancesDirect(CInstance* self, CInstance* other, int32_t argc, const RValue* args);
// Every active instance whose shape covers the point, in list order.
void Command_PositionDestroy(float x, float y);
