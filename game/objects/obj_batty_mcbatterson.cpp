// The bat drone: it drifts toward a player within 175 pixels and, within 100, fires echoes, a
// stream of particles aimed at the player; 0.4 seconds after an echo starts it tests whether the
// player stands in the 20-degree cone the echo was aimed along and deals 1.5 points if so. It has
// 10 hit points and bursts below 0. Its particle system goes with it, and with the room.
#include "game/objects/objects.h"

#include "core/values/value_operators.h"
#include "game/link/records.h"
#include "game/objects/enemies.h"
#include "game/objects/alarm_seconds.h"
#include "game/objects/object_indices.h"
#include "game/scripts/scripts.h"
#include "game/statements.h"

namespace {

const RValue createIdle = ConstString("idle");
const RValue stepIdle = ConstString("idle");
const RValue stepAttacking = ConstString("attacking");
const RValue stepIdleAgain = ConstString("idle");

constexpr int32_t EchoSprite = 31;
constexpr int32_t ShotSound = 31;
constexpr int32_t Green = 32768;
constexpr int32_t Red = 255;
constexpr int32_t EllipseShape = 1;
constexpr int32_t LinearDistribution = 0;
constexpr double ApproachFactor = 1.75;
constexpr double EchoDamage = 1.5;

// A coordinate of the player, from its first instance.
RValue* Player(const LinkRecord& record, RValue* out) { return ObjVar(ObjectIndex_Player, record, out); }

// x (or y) + lengthdir_x(detect_distance, collision_angle + turn): a corner of the cone.
void ConeCorner(KWObjectBase* self, KWObjectBase* other, const LinkRecord& axis, const LinkRecord& lengthdir, const RValue* turn,
                RValue* corner, RValue* length, RValue* angle)
{
    Var(self, var_detect_distance, length);
    Var(self, var_collision_angle, angle);
    RValueAddAssign(angle, turn);
    CallB(self, other, corner, lengthdir, *length, *angle);
    RValueAddAssign(corner, Var(self, axis, length));
}

}  // namespace

// 1  original_hp = 10;
// 2  hp = original_hp;
// 3  detect_distance = 100;
// 4  state = "idle";
// 5  draw_attack_part = true;
// 6  cone_width_angle = 20;
// 7  enemy_angle = point_direction(x, y, obj_tripp.x, obj_tripp.y);
// 8  play_shot_sound = true;
// 9  time_between_shot_sound = 2;
// 10 time_between_shots = 0.125;
// 11 attack_delay = 0.4;
// 12 collision_timer_ended = true;
// 13 collision_angle = 0;
// 14 part_system = part_system_create();
// 15 echo_attack_part = part_type_create();
// 16 my_emmitter = part_emitter_create(part_system);
// 17 part_type_sprite(echo_attack_part, 31, true, true, false);
// 18 part_type_size(echo_attack_part, 1, 1.5, 0.1, 0.01);
// 19 part_type_life(echo_attack_part, 15, 15);
// 20 part_type_color2(echo_attack_part, 32768, 255);
// 21 part_type_speed(echo_attack_part, 6, 7, 0.1, 0.1);
// 22 part_type_alpha1(echo_attack_part, 0.8);
RValue* vsl_Object_obj_batty_mcbatterson_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_batty_mcbatterson_Create_0", self);
    CompiledLocals<6> locals;
    RValue* a = locals[0];
    RValue* b = locals[1];
    RValue* c = locals[2];
    RValue* d = locals[3];
    RValue* e = locals[4];
    frame.SetLine(1);
    SetVar(self, var_original_hp, RValue_Real(10));
    frame.SetLine(2);
    SetVarValue(self, var_hp, Var(self, var_original_hp, a));
    frame.SetLine(3);
    SetVar(self, var_detect_distance, RValue_Real(100));
    frame.SetLine(4);
    SetVarValue(self, var_state, &createIdle);
    frame.SetLine(5);
    SetVar(self, var_draw_attack_part, Bool(true));
    frame.SetLine(6);
    SetVar(self, var_cone_width_angle, RValue_Real(20));
    frame.SetLine(7);
    Var(self, var_x, b);
    Var(self, var_y, c);
    Player(var_x, d);
    Player(var_y, e);
    SetVarValue(self, var_enemy_angle, CallB(self, other, a, fn_point_direction, *b, *c, *d, *e));
    frame.SetLine(8);
    SetVar(self, var_play_shot_sound, Bool(true));
    frame.SetLine(9);
    SetVar(self, var_time_between_shot_sound, RValue_Real(2));
    frame.SetLine(10);
    SetVar(self, var_time_between_shots, RValue_Real(0.125));
    frame.SetLine(11);
    SetVar(self, var_attack_delay, RValue_Real(0.4));
    frame.SetLine(12);
    SetVar(self, var_collision_timer_ended, Bool(true));
    frame.SetLine(13);
    SetVar(self, var_collision_angle, RValue_Real(0));
    frame.SetLine(14);
    SetVarValue(self, var_part_system, CallB(self, other, a, fn_part_system_create));
    frame.SetLine(15);
    SetVarValue(self, var_echo_attack_part, CallB(self, other, a, fn_part_type_create));
    frame.SetLine(16);
    Var(self, var_part_system, b);
    SetVarValue(self, var_my_emmitter, CallB(self, other, a, fn_part_emitter_create, *b));
    frame.SetLine(17);
    Var(self, var_echo_attack_part, b);
    CallB(self, other, a, fn_part_type_sprite, *b, RValue_Real(EchoSprite), Bool(true), Bool(true), Bool(false));
    frame.SetLine(18);
    CallB(self, other, a, fn_part_type_size, *b, RValue_Real(1), RValue_Real(1.5), RValue_Real(0.1), RValue_Real(0.01));
    frame.SetLine(19);
    CallB(self, other, a, fn_part_type_life, *b, RValue_Real(15), RValue_Real(15));
    frame.SetLine(20);
    CallB(self, other, a, fn_part_type_color2, *b, RValue_Real(Green), RValue_Real(Red));
    frame.SetLine(21);
    CallB(self, other, a, fn_part_type_speed, *b, RValue_Real(6), RValue_Real(7), RValue_Real(0.1), RValue_Real(0.1));
    frame.SetLine(22);
    CallB(self, other, a, fn_part_type_alpha1, *b, RValue_Real(0.8));
    return result;
}

// 1 audio_stop_sound(31);
// 2 part_type_destroy(echo_attack_part);
// 3 part_system_destroy(part_system);
// 4 instance_destroy();
RValue* vsl_Object_obj_batty_mcbatterson_Destroy_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_batty_mcbatterson_Destroy_0", self);
    CompiledLocals<2> locals;
    RValue* a = locals[0];
    RValue* b = locals[1];
    frame.SetLine(1);
    CallB(self, other, a, fn_audio_stop_sound, RValue_Real(ShotSound));
    frame.SetLine(2);
    Var(self, var_echo_attack_part, b);
    CallB(self, other, a, fn_part_type_destroy, *b);
    frame.SetLine(3);
    Var(self, var_part_system, b);
    CallB(self, other, a, fn_part_system_destroy, *b);
    frame.SetLine(4);
    CallB(self, other, a, fn_instance_destroy);
    return result;
}

// A drone alive when its room ends has run no destroy event: its particle system would rejoin the
// next room with its emitter streaming. What a killed drone's destroy event freed already is
// left alone.
// 1 if (part_type_exists(echo_attack_part)) part_type_destroy(echo_attack_part);
// 2 if (part_system_exists(part_system)) part_system_destroy(part_system);
RValue* vsl_Object_obj_batty_mcbatterson_CleanUp_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_batty_mcbatterson_CleanUp_0", self);
    CompiledLocals<2> locals;
    RValue* a = locals[0];
    RValue* b = locals[1];
    frame.SetLine(1);
    Var(self, var_echo_attack_part, b);
    if (RValueToBool(CallB(self, other, a, fn_part_type_exists, *b))) CallB(self, other, a, fn_part_type_destroy, *b);
    frame.SetLine(2);
    Var(self, var_part_system, b);
    if (RValueToBool(CallB(self, other, a, fn_part_system_exists, *b))) CallB(self, other, a, fn_part_system_destroy, *b);
    return result;
}

// 1 draw_attack_part = true;
RValue* vsl_Object_obj_batty_mcbatterson_Alarm_0(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_batty_mcbatterson_Alarm_0", self);
    frame.SetLine(1);
    SetVar(self, var_draw_attack_part, Bool(true));
    return result;
}

// 1 play_shot_sound = true;
RValue* vsl_Object_obj_batty_mcbatterson_Alarm_1(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_batty_mcbatterson_Alarm_1", self);
    frame.SetLine(1);
    SetVar(self, var_play_shot_sound, Bool(true));
    return result;
}

// 1 collision_timer_ended = true;
// 2 var w = cone_width_angle / 2;
// 3 var x1 = x + lengthdir_x(detect_distance, collision_angle + w);
// 4 var y1 = y + lengthdir_y(detect_distance, collision_angle + w);
// 5 var x2 = x + lengthdir_x(detect_distance, collision_angle - w);
// 6 var y2 = y + lengthdir_y(detect_distance, collision_angle - w);
// 7 part_emitter_clear(part_system, my_emmitter);
// 8 if (point_in_triangle(obj_tripp.x, obj_tripp.y, x, y, x1, y1, x2, y2)) do_player_damage(1.5);
RValue* vsl_Object_obj_batty_mcbatterson_Alarm_2(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_batty_mcbatterson_Alarm_2", self);
    CompiledLocals<12> locals;
    RValue* w = locals[0];
    RValue* minusW = locals[1];
    RValue* x1 = locals[2];
    RValue* y1 = locals[3];
    RValue* x2 = locals[4];
    RValue* y2 = locals[5];
    RValue* a = locals[6];
    RValue* b = locals[7];
    RValue* c = locals[8];
    RValue* d = locals[9];
    frame.SetLine(1);
    SetVar(self, var_collision_timer_ended, Bool(true));
    frame.SetLine(2);
    Var(self, var_cone_width_angle, w);
    const RValue two = RValue_Real(2);
    RValueDivAssign(w, &two);
    frame.SetLine(3);
    ConeCorner(self, other, var_x, fn_lengthdir_x, w, x1, a, b);
    frame.SetLine(4);
    ConeCorner(self, other, var_y, fn_lengthdir_y, w, y1, a, b);
    *minusW = RValue_Real(-RValueToReal(w));
    frame.SetLine(5);
    ConeCorner(self, other, var_x, fn_lengthdir_x, minusW, x2, a, b);
    frame.SetLine(6);
    ConeCorner(self, other, var_y, fn_lengthdir_y, minusW, y2, a, b);
    frame.SetLine(7);
    Var(self, var_part_system, a);
    Var(self, var_my_emmitter, b);
    CallB(self, other, c, fn_part_emitter_clear, *a, *b);
    frame.SetLine(8);
    Player(var_x, a);
    Player(var_y, b);
    Var(self, var_x, c);
    Var(self, var_y, d);
    if (RValueToBool(CallB(self, other, locals[10], fn_point_in_triangle, *a, *b, *c, *d, *x1, *y1, *x2, *y2))) {
        RValue damage = RValue_Real(EchoDamage);
        RValue* arguments[] = {&damage};
        vsl_Script_do_player_damage(self, other, locals[11], 1, arguments);
    }
    return result;
}

// 1  if (obj_tripp.hp < 0) {
// 2      part_emitter_clear(part_system, my_emmitter);
// 3      audio_stop_sound(31);
// 4      exit;
// 5  }
// 6  if (distance_to_object(obj_tripp) < detect_distance && draw_attack_part) {
// 7      enemy_angle = point_direction(x, y, obj_tripp.x, obj_tripp.y);
// 8      part_type_orientation(echo_attack_part, enemy_angle, enemy_angle, 0, 0.01, false);
// 9      part_type_direction(echo_attack_part, enemy_angle, enemy_angle, 0, 0.01);
// 10     part_emitter_region(part_system, my_emmitter, x, x, y, y, ps_shape_ellipse, ps_distr_linear);
// 11     alarm[0] = game_get_speed(gamespeed_fps) * time_between_shots;
// 12     draw_attack_part = false;
// 13     if (state == "idle") {
// 14         state = "attacking";
// 15         if (collision_timer_ended) {
// 16             collision_timer_ended = false;
// 17             collision_angle = enemy_angle;
// 18             alarm[2] = game_get_speed(gamespeed_fps) * attack_delay;
// 19         }
// 20         part_emitter_stream(part_system, my_emmitter, echo_attack_part, 1);
// 21         if (play_shot_sound) {
// 22             alarm[1] = game_get_speed(gamespeed_fps) * time_between_shot_sound;
// 23             audio_play_sound(31, 1, false);
// 24             play_shot_sound = false;
// 25         }
// 26     }
// 27 } else if (state == "attacking") {
// 28     state = "idle";
// 29     audio_stop_sound(31);
// 30 }
RValue* vsl_Object_obj_batty_mcbatterson_Step_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_batty_mcbatterson_Step_0", self);
    CompiledLocals<6> locals;
    RValue* a = locals[0];
    RValue* b = locals[1];
    RValue* c = locals[2];
    RValue* d = locals[3];
    RValue* e = locals[4];
    const RValue zero = RValue_Real(0);
    frame.SetLine(1);
    if (Less(Player(var_hp, a), &zero)) {
        frame.SetLine(2);
        Var(self, var_part_system, b);
        Var(self, var_my_emmitter, c);
        CallB(self, other, a, fn_part_emitter_clear, *b, *c);
        frame.SetLine(3);
        CallB(self, other, a, fn_audio_stop_sound, RValue_Real(ShotSound));
        return result;
    }
    frame.SetLine(6);
    CallB(self, other, a, fn_distance_to_object, RValue_Real(ObjectIndex_Player));
    if (Less(a, Var(self, var_detect_distance, b)) && RValueToBool(Var(self, var_draw_attack_part, b))) {
        frame.SetLine(7);
        Var(self, var_x, b);
        Var(self, var_y, c);
        Player(var_x, d);
        Player(var_y, e);
        SetVarValue(self, var_enemy_angle, CallB(self, other, a, fn_point_direction, *b, *c, *d, *e));
        frame.SetLine(8);
        Var(self, var_echo_attack_part, b);
        Var(self, var_enemy_angle, c);
        CallB(self, other, a, fn_part_type_orientation, *b, *c, *c, zero, RValue_Real(0.01), Bool(false));
        frame.SetLine(9);
        CallB(self, other, a, fn_part_type_direction, *b, *c, *c, zero, RValue_Real(0.01));
        frame.SetLine(10);
        Var(self, var_part_system, b);
        Var(self, var_my_emmitter, c);
        Var(self, var_x, d);
        Var(self, var_y, e);
        CallB(self, other, a, fn_part_emitter_region, *b, *c, *d, *d, *e, *e, RValue_Real(EllipseShape), RValue_Real(LinearDistribution));
        frame.SetLine(11);
        SetAlarmSeconds(self, other, 0, var_time_between_shots, a, b);
        frame.SetLine(12);
        SetVar(self, var_draw_attack_part, Bool(false));
        frame.SetLine(13);
        if (Equal(Var(self, var_state, a), &stepIdle)) {
            frame.SetLine(14);
            SetVarValue(self, var_state, &stepAttacking);
            frame.SetLine(15);
            if (RValueToBool(Var(self, var_collision_timer_ended, a))) {
                frame.SetLine(16);
                SetVar(self, var_collision_timer_ended, Bool(false));
                frame.SetLine(17);
                SetVarValue(self, var_collision_angle, Var(self, var_enemy_angle, a));
                frame.SetLine(18);
                SetAlarmSeconds(self, other, 2, var_attack_delay, a, b);
            }
            frame.SetLine(20);
            Var(self, var_part_system, b);
            Var(self, var_my_emmitter, c);
            Var(self, var_echo_attack_part, d);
            CallB(self, other, a, fn_part_emitter_stream, *b, *c, *d, RValue_Real(1));
            frame.SetLine(21);
            if (RValueToBool(Var(self, var_play_shot_sound, a))) {
                frame.SetLine(22);
                SetAlarmSeconds(self, other, 1, var_time_between_shot_sound, a, b);
                frame.SetLine(23);
                CallB(self, other, a, fn_audio_play_sound, RValue_Real(ShotSound), RValue_Real(1), Bool(false));
                frame.SetLine(24);
                SetVar(self, var_play_shot_sound, Bool(false));
            }
        }
        return result;
    }
    frame.SetLine(27);
    if (Equal(Var(self, var_state, a), &stepAttacking)) {
        frame.SetLine(28);
        SetVarValue(self, var_state, &stepIdleAgain);
        frame.SetLine(29);
        CallB(self, other, a, fn_audio_stop_sound, RValue_Real(ShotSound));
    }
    return result;
}

// 1 if (hp < 0) {
// 2     audio_play_sound(27, 1, false);
// 3     effect_create_above(ef_explosion, x, y, 0.2, 32768);
// 4     instance_destroy();
// 5 }
// 6 if (distance_to_object(obj_tripp) < detect_distance * 1.75) mp_potential_step(obj_tripp.x, obj_tripp.y, 1, false);
// 7 draw_healthbar(x, y - 20, x + 20, y - 25, hp / original_hp * 100, c_white, c_red, 32768, 0, true, true);
// 8 draw_self();
RValue* vsl_Object_obj_batty_mcbatterson_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_batty_mcbatterson_Draw_0", self);
    CompiledLocals<4> locals;
    RValue* a = locals[0];
    RValue* b = locals[1];
    RValue* c = locals[2];
    RValue* d = locals[3];
    Enemy_BurstBelowZero(frame, 1, self, other);
    frame.SetLine(6);
    CallB(self, other, a, fn_distance_to_object, RValue_Real(ObjectIndex_Player));
    Var(self, var_detect_distance, b);
    const RValue factor = RValue_Real(ApproachFactor);
    RValueMulAssign(b, &factor);
    if (Less(a, b)) {
        Player(var_x, c);
        Player(var_y, d);
        CallB(self, other, a, fn_mp_potential_step, *c, *d, RValue_Real(1), Bool(false));
    }
    frame.SetLine(7);
    Enemy_DrawHealthBar(self, other);
    frame.SetLine(8);
    CallB(self, other, a, fn_draw_self);
    return result;
}
