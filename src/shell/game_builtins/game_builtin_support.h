// What the game module's builtins share: the calling instance, targets resolved against self and
// other, and instance results.
#pragma once

#include "core/values/value.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"

// Self when it is an instance, else null.
inline CInstance* AsInstance(KWObjectBase* object)
{
    return object != nullptr && object->objectKind == ObjectKind_Instance ? static_cast<CInstance*>(object) : nullptr;
}

// -1 and -2 become the id of self and other when those are instances; any other code stays.
inline int32_t ResolveSelfOrOther(int32_t target, KWObjectBase* self, KWObjectBase* other)
{
    CInstance* named = target == Target_Self ? AsInstance(self) : target == Target_Other ? AsInstance(other) : nullptr;
    return named != nullptr ? named->id : target;
}

// The instance's reference, or the real -4 when there is none.
inline RValue InstanceResult(const CInstance* instance)
{
    return instance != nullptr ? RValue_InstanceRef(instance->id) : RValue_Real(Target_Noone);
}

inline bool IsLive(const CInstance* instance) { return (instance->flags & InstanceFlags_Inactive) == 0; }

inline void RefreshBox(CInstance* instance)
{
    if (instance->flags & InstanceFlag_BoundingBoxDirty) instance->ComputeBoundingBox(true);
}

void MotionBuiltins_Register();
void CollisionBuiltins_Register();
void InstanceBuiltins_Register();
void RoomBuiltins_Register();
void PathBuiltins_Register();
void GridBuiltins_Register();
void PlannerBuiltins_Register();
