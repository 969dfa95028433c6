// A health bottle: the player drinks it on touch for 2 hit points, up to its maximum; at full
// health the bottle stays where it is.
#include "game/objects/objects.h"

#include "core/values/value_operators.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"

namespace {

constexpr int32_t BottleSound = 30;

}  // namespace

// 1 depth = obj_tripp.depth + 1;
RValue* vsl_Object_obj_health_bottle_Create_0(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_health_bottle_Create_0", self);
    CompiledLocals<1> locals;
    frame.SetLine(1);
    RValueAddAssignInt(ObjVar(ObjectIndex_Player, var_depth, locals[0]), 1);
    Variable_WriteBySlot(self, var_depth.id, ArrayIndex_None, locals[0]);
    return result;
}

// 1 if (other.hp != other.max_hp) {
// 2     if (other.hp + 2 > other.max_hp) other.hp = other.max_hp;
// 3     else other.hp += 2;
// 4     audio_play_sound(30, 1, false);
// 5     instance_destroy();
// 6 }
RValue* vsl_Object_obj_health_bottle_Collision_obj_tripp(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_health_bottle_Collision_obj_tripp", self);
    CompiledLocals<3> locals;
    RValue* hp = locals[0];
    RValue* maxHp = locals[1];
    RValue* a = locals[2];
    frame.SetLine(1);
    if (Equal(Var(other, var_hp, hp), Var(other, var_max_hp, maxHp))) return result;
    frame.SetLine(2);
    RValueAssign(a, hp);
    RValueAddAssignInt(a, 2);
    if (Greater(a, maxHp)) {
        SetVarValue(other, var_hp, maxHp);
    } else {
        frame.SetLine(3);
        SetVarValue(other, var_hp, a);
    }
    frame.SetLine(4);
    CallB(self, other, a, fn_audio_play_sound, RValue_Real(BottleSound), RValue_Real(1), Bool(false));
    frame.SetLine(5);
    CallB(self, other, a, fn_instance_destroy);
    return result;
}
