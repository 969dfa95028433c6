// What the tick and the event passes need of instance motion and instance geometry: friction and
// gravity, paths, the move by the speeds, the bounding box and the point test. Paths, sprites and
// masks are not built yet: no instance follows a path or has a sprite or a mask, so the speeds
// change only by the scripts, the box stays as it is and no instance contains a point.
// Main thread only.
#pragma once

class CInstance;

void Instance_ApplyFrictionAndGravity(CInstance* instance);
// True when the path came to its end in this step.
bool Instance_AdvancePath(CInstance* instance);
// Moves the instance to (x + hspeed, y + vspeed).
void Instance_MoveBySpeed(CInstance* instance);
bool Instance_HasSpriteOrMask(const CInstance* instance);
void Instance_ComputeBoundingBox(CInstance* instance);
bool Instance_ContainsPoint(CInstance* instance, float x, float y);
