/*
 * Moves an instance by adding its speeds to its position, so x 10 with hSpeed -3 becomes 7; the
 * other functions change nothing.
 */
#include "core/instances/instance_motion.h"

#include "core/instances/instance.h"

void Instance_ApplyFrictionAndGravity(CInstance*) {}
bool Instance_AdvancePath(CInstance*) { return false; }

void Instance_MoveBySpeed(CInstance* instance)
{
    instance->x += instance->hSpeed;
    instance->y += instance->vSpeed;
}

bool Instance_HasSpriteOrMask(const CInstance*) { return false; }
void Instance_ComputeBoundingBox(CInstance*) {}
bool Instance_ContainsPoint(CInstance*, float, float) { return false; }
