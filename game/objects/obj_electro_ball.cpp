// The electro ball the gun fires: it flies straight 4 pixels a draw (20 more on its first draw when
// the player walked the same way), trails sparks, and bursts on a box collider (unless it also
// overlaps a collider that lets shots pass), on a door or on an enemy, which loses a hit point.
#include "game/objects/objects.h"

#include "core/values/value_operators.h"
#include "game/link/records.h"
#include "game/statements.h"

namespace {

constexpr int32_t BurstSound = 27;
constexpr int32_t Explosion = 0;
constexpr int32_t Spark = 7;
constexpr int32_t Ring = 8;
constexpr int32_t Blue = 16711680;
constexpr int32_t Orange = 4235519;
constexpr int32_t Grey = 8421504;
constexpr int32_t BoxCollider = 28;
constexpr int32_t PassingCollider = 37;
constexpr int32_t Door = 27;
constexpr int32_t FirstDrawLead = 20;

void SetBuiltin(KWObjectBase* self, const LinkRecord& record, const RValue* value)
{
    Variable_WriteBySlot(self, record.id, ArrayIndex_None, const_cast<RValue*>(value));
}

// audio_play_sound(27, 1, false); effect_create_above(ef_explosion, x, y, 0.2, 8421504); instance_destroy();
void Burst(CompiledFrame& frame, int32_t firstLine, KWObjectBase* self, KWObjectBase* other, RValue* scratch, RValue* x, RValue* y)
{
    frame.SetLine(firstLine);
    CallB(self, other, scratch, fn_audio_play_sound, RValue_Real(BurstSound), RValue_Real(1), Bool(false));
    frame.SetLine(firstLine + 1);
    Var(self, var_x, x);
    Var(self, var_y, y);
    CallB(self, other, scratch, fn_effect_create_above, RValue_Real(Explosion), *x, *y, RValue_Real(0.2), RValue_Real(Grey));
    frame.SetLine(firstLine + 2);
    CallB(self, other, scratch, fn_instance_destroy);
}

// position += direction * distance, one axis.
void Advance(KWObjectBase* self, const LinkRecord& axis, const LinkRecord& direction, const RValue* distance, RValue* at, RValue* step)
{
    Var(self, direction, step);
    RValueMulAssign(step, distance);
    Var(self, axis, at);
    RValueAddAssign(at, step);
    SetBuiltin(self, axis, at);
}

bool Meets(KWObjectBase* self, KWObjectBase* other, RValue* scratch, const RValue* x, const RValue* y, int32_t object)
{
    return RValueToBool(CallB(self, other, scratch, fn_place_meeting, *x, *y, RValue_Real(object)));
}

// 1 other.hp -= 1;
// 2 audio_play_sound(27, 1, false);
// 3 effect_create_above(ef_explosion, x, y, 0.2, 8421504);
// 4 instance_destroy();
void HitEnemy(const char* name, KWObjectBase* self, KWObjectBase* other)
{
    CompiledFrame frame(name, self);
    CompiledLocals<3> locals;
    frame.SetLine(1);
    RValueAddAssignInt(Var(other, var_hp, locals[0]), -1);
    SetVarValue(other, var_hp, locals[0]);
    Burst(frame, 2, self, other, locals[0], locals[1], locals[2]);
}

}  // namespace

// 1 mov_speed = 4;
// 2 dir_x = 1;
// 3 dir_y = 0;
// 4 tripp_moving = false;
RValue* vsl_Object_obj_electro_ball_Create_0(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_electro_ball_Create_0", self);
    frame.SetLine(1);
    SetVar(self, var_mov_speed, RValue_Real(4));
    frame.SetLine(2);
    SetVar(self, var_dir_x, RValue_Real(1));
    frame.SetLine(3);
    SetVar(self, var_dir_y, RValue_Real(0));
    frame.SetLine(4);
    SetVar(self, var_tripp_moving, Bool(false));
    return result;
}

// 1 effect_create_below(8, x, y, 0, 16711680);
// 2 effect_create_below(7, x, y, 0.1, 4235519);
RValue* vsl_Object_obj_electro_ball_Step_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_electro_ball_Step_0", self);
    CompiledLocals<3> locals;
    RValue* a = locals[0];
    RValue* x = locals[1];
    RValue* y = locals[2];
    frame.SetLine(1);
    Var(self, var_x, x);
    Var(self, var_y, y);
    CallB(self, other, a, fn_effect_create_below, RValue_Real(Ring), *x, *y, RValue_Real(0), RValue_Real(Blue));
    frame.SetLine(2);
    Var(self, var_x, x);
    Var(self, var_y, y);
    CallB(self, other, a, fn_effect_create_below, RValue_Real(Spark), *x, *y, RValue_Real(0.1), RValue_Real(Orange));
    return result;
}

RValue* vsl_Object_obj_electro_ball_Collision_obj_ppine(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    HitEnemy("vsl_Object_obj_electro_ball_Collision_obj_ppine", self, other);
    return result;
}

RValue* vsl_Object_obj_electro_ball_Collision_obj_batty_mcbatterson(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t,
                                                                     RValue**)
{
    HitEnemy("vsl_Object_obj_electro_ball_Collision_obj_batty_mcbatterson", self, other);
    return result;
}

// 1 if (tripp_moving) {
// 2     x += dir_x * 20;
// 3     y += dir_y * 20;
// 4     tripp_moving = false;
// 5 }
// 6 x += dir_x * mov_speed;
// 7 y += dir_y * mov_speed;
// 8 if ((place_meeting(x, y, 28) && !place_meeting(x, y, 37)) || place_meeting(x, y, 27)) {
// 9     audio_play_sound(27, 1, false);
// 10    effect_create_above(ef_explosion, x, y, 0.2, 8421504);
// 11    instance_destroy();
// 12 }
RValue* vsl_Object_obj_electro_ball_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_electro_ball_Draw_0", self);
    CompiledLocals<5> locals;
    RValue* a = locals[0];
    RValue* b = locals[1];
    RValue* x = locals[2];
    RValue* y = locals[3];
    RValue* speed = locals[4];
    frame.SetLine(1);
    if (RValueToBool(Var(self, var_tripp_moving, a))) {
        const RValue lead = RValue_Real(FirstDrawLead);
        frame.SetLine(2);
        Advance(self, var_x, var_dir_x, &lead, a, b);
        frame.SetLine(3);
        Advance(self, var_y, var_dir_y, &lead, a, b);
        frame.SetLine(4);
        SetVar(self, var_tripp_moving, Bool(false));
    }
    frame.SetLine(6);
    Var(self, var_mov_speed, speed);
    Advance(self, var_x, var_dir_x, speed, a, b);
    frame.SetLine(7);
    Var(self, var_mov_speed, speed);
    Advance(self, var_y, var_dir_y, speed, a, b);
    frame.SetLine(8);
    Var(self, var_x, x);
    Var(self, var_y, y);
    if ((Meets(self, other, a, x, y, BoxCollider) && !Meets(self, other, a, x, y, PassingCollider)) || Meets(self, other, a, x, y, Door)) {
        Burst(frame, 9, self, other, a, x, y);
    }
    return result;
}
