// The pine-cone enemy: it wakes when the player comes within 200 pixels and chases the player
// along a path planned anew every step on its own planning grid (the blockers marked once, when it
// is made), stepping straight at the player when no path exists. Touching the player costs 1 hit
// point at most every half second. It has 4 hit points and bursts below 0; its grid and path go
// with it, and with the room.
#include "game/objects/objects.h"

#include "core/values/value_operators.h"
#include "game/link/records.h"
#include "game/objects/alarm_seconds.h"
#include "game/objects/controls.h"
#include "game/objects/enemies.h"
#include "game/objects/object_indices.h"
#include "game/scripts/scripts.h"
#include "game/statements.h"
#include "shell/events/event_dispatch.h"

namespace {

const RValue noName = ConstString("");
const RValue createIdle = ConstString("idle");
const RValue dead = ConstString("dead");
const RValue stepIdle = ConstString("idle");
const RValue attacking = ConstString("attacking");
const RValue debugName = ConstString("pip");

constexpr int32_t StandSprite = 19;
constexpr int32_t MoveSprite = 76;
constexpr int32_t AttackSprite = 1;
constexpr int32_t DetectSound = 13;
constexpr int32_t RelativePath = 3;
constexpr double DetectPause = 2;

// The planning grid: its top-left corner in the room, its cells across and down, a cell's size.
constexpr double GridLeft = 50, GridTop = 45, GridColumns = 82, GridRows = 42, CellSize = 16;

// sprite_index = sprite.
void ShowSprite(KWObjectBase* self, int32_t sprite)
{
    RValue index = RValue_Real(sprite);
    Variable_WriteBySlot(self, var_sprite_index.id, ArrayIndex_None, &index);
}

}  // namespace

// 1 event_inherited();
// 2 minion_name = "";
RValue* vsl_Object_obj_ppine_PreCreate_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_ppine_PreCreate_0", self);
    frame.SetLine(1);
    Event_PerformInherited(self, other);
    frame.SetLine(2);
    SetVarValue(self, var_minion_name, &noName);
    return result;
}

// 1  original_hp = 4;
// 2  hp = original_hp;
// 3  path = path_add();
// 4  detect_distance = 200;
// 5  time_between_attacks = 0.5;
// 6  move_speed = 1.3;
// 7  can_attack = true;
// 8  draw_attack = false;
// 9  attack_frame = 1;
// 10 state = "idle";
// 11 mp_grid_id = mp_grid_create(50, 45, 82, 42, 16, 16);
// 12 mp_grid_add_instances(mp_grid_id, obj_box_collider, true);
// 13 mp_grid_add_instances(mp_grid_id, obj_collider_low, true);
// 14 mp_grid_add_instances(mp_grid_id, obj_door, true);
// 15 depth = obj_tripp.depth + 1;
// 16 play_detect = true;
RValue* vsl_Object_obj_ppine_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_ppine_Create_0", self);
    CompiledLocals<2> locals;
    RValue* a = locals[0];
    RValue* b = locals[1];
    frame.SetLine(1);
    SetVar(self, var_original_hp, RValue_Real(4));
    frame.SetLine(2);
    SetVarValue(self, var_hp, Var(self, var_original_hp, a));
    frame.SetLine(3);
    SetVarValue(self, var_path, CallB(self, other, a, fn_path_add));
    frame.SetLine(4);
    SetVar(self, var_detect_distance, RValue_Real(200));
    frame.SetLine(5);
    SetVar(self, var_time_between_attacks, RValue_Real(0.5));
    frame.SetLine(6);
    SetVar(self, var_move_speed, RValue_Real(1.3));
    frame.SetLine(7);
    SetVar(self, var_can_attack, Bool(true));
    frame.SetLine(8);
    SetVar(self, var_draw_attack, Bool(false));
    frame.SetLine(9);
    SetVar(self, var_attack_frame, RValue_Real(1));
    frame.SetLine(10);
    SetVarValue(self, var_state, &createIdle);
    frame.SetLine(11);
    SetVarValue(self, var_mp_grid_id,
                CallB(self, other, a, fn_mp_grid_create, RValue_Real(GridLeft), RValue_Real(GridTop), RValue_Real(GridColumns),
                      RValue_Real(GridRows), RValue_Real(CellSize), RValue_Real(CellSize)));
    int32_t line = 12;
    for (int32_t blocker : {ObjectIndex_BoxCollider, ObjectIndex_ColliderLow, ObjectIndex_Door}) {
        frame.SetLine(line++);
        Var(self, var_mp_grid_id, b);
        CallB(self, other, a, fn_mp_grid_add_instances, *b, RValue_Real(blocker), Bool(true));
    }
    frame.SetLine(15);
    Control_DrawBehind(self, ObjectIndex_Player, a);
    frame.SetLine(16);
    SetVar(self, var_play_detect, Bool(true));
    return result;
}

// 1 can_attack = true;
RValue* vsl_Object_obj_ppine_Alarm_0(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_ppine_Alarm_0", self);
    frame.SetLine(1);
    SetVar(self, var_can_attack, Bool(true));
    return result;
}

// 1 play_detect = true;
RValue* vsl_Object_obj_ppine_Alarm_1(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_ppine_Alarm_1", self);
    frame.SetLine(1);
    SetVar(self, var_play_detect, Bool(true));
    return result;
}

// 1  if (obj_tripp.state == "dead") {
// 2      state = "idle";
// 3      image_speed = 0;
// 4      draw_attack = false;
// 5      can_attack = false;
// 6      path_end();
// 7      exit;
// 8  }
// 9  if (distance_to_object(obj_tripp) < detect_distance) {
// 10     if (state == "idle") {
// 11         state = "attacking";
// 12         if (play_detect) {
// 13             audio_play_sound(13, 1, false);
// 14             play_detect = false;
// 15             alarm[1] = game_get_speed(gamespeed_fps) * 2;
// 16         }
// 17     }
// 18 } else if (state == "attacking") {
// 19     state = "idle";
// 20     path_end();
// 21     sprite_index = 19;
// 22 }
// 23 if (state == "attacking") {
// 24     if (draw_attack) {
// 25         path_end();
// 26         sprite_index = 19;
// 27     } else {
// 28         if (mp_grid_path(mp_grid_id, path, x, y, obj_tripp.x, obj_tripp.y, false)) path_start(path, move_speed, 3, false);
// 29         else mp_potential_step(obj_tripp.x, obj_tripp.y, move_speed, true);
// 30         sprite_index = 76;
// 31     }
// 32 }
RValue* vsl_Object_obj_ppine_Step_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_ppine_Step_0", self);
    CompiledLocals<7> locals;
    RValue* a = locals[0];
    RValue* b = locals[1];
    RValue* c = locals[2];
    RValue* d = locals[3];
    RValue* e = locals[4];
    RValue* f = locals[5];
    RValue* g = locals[6];
    frame.SetLine(1);
    if (Equal(ObjVar(ObjectIndex_Player, var_state, a), &dead)) {
        frame.SetLine(2);
        SetVarValue(self, var_state, &stepIdle);
        frame.SetLine(3);
        RValue still = RValue_Real(0);
        Variable_WriteBySlot(self, var_image_speed.id, ArrayIndex_None, &still);
        frame.SetLine(4);
        SetVar(self, var_draw_attack, Bool(false));
        frame.SetLine(5);
        SetVar(self, var_can_attack, Bool(false));
        frame.SetLine(6);
        CallB(self, other, a, fn_path_end);
        return result;
    }
    frame.SetLine(9);
    CallB(self, other, a, fn_distance_to_object, RValue_Real(ObjectIndex_Player));
    if (Less(a, Var(self, var_detect_distance, b))) {
        frame.SetLine(10);
        if (Equal(Var(self, var_state, a), &stepIdle)) {
            frame.SetLine(11);
            SetVarValue(self, var_state, &attacking);
            frame.SetLine(12);
            if (RValueToBool(Var(self, var_play_detect, a))) {
                frame.SetLine(13);
                CallB(self, other, a, fn_audio_play_sound, RValue_Real(DetectSound), RValue_Real(1), Bool(false));
                frame.SetLine(14);
                SetVar(self, var_play_detect, Bool(false));
                frame.SetLine(15);
                const RValue seconds = RValue_Real(DetectPause);
                SetAlarmSeconds(self, other, 1, &seconds, a);
            }
        }
    } else {
        frame.SetLine(18);
        if (Equal(Var(self, var_state, a), &attacking)) {
            frame.SetLine(19);
            SetVarValue(self, var_state, &stepIdle);
            frame.SetLine(20);
            CallB(self, other, a, fn_path_end);
            frame.SetLine(21);
            ShowSprite(self, StandSprite);
        }
    }
    frame.SetLine(23);
    if (!Equal(Var(self, var_state, a), &attacking)) return result;
    frame.SetLine(24);
    if (RValueToBool(Var(self, var_draw_attack, a))) {
        frame.SetLine(25);
        CallB(self, other, a, fn_path_end);
        frame.SetLine(26);
        ShowSprite(self, StandSprite);
        return result;
    }
    frame.SetLine(28);
    Var(self, var_mp_grid_id, b);
    Var(self, var_path, c);
    Var(self, var_x, d);
    Var(self, var_y, e);
    ObjVar(ObjectIndex_Player, var_x, f);
    ObjVar(ObjectIndex_Player, var_y, g);
    if (RValueToBool(CallB(self, other, a, fn_mp_grid_path, *b, *c, *d, *e, *f, *g, Bool(false)))) {
        Var(self, var_move_speed, b);
        CallB(self, other, a, fn_path_start, *c, *b, RValue_Real(RelativePath), Bool(false));
    } else {
        frame.SetLine(29);
        Var(self, var_move_speed, b);
        CallB(self, other, a, fn_mp_potential_step, *f, *g, *b, Bool(true));
    }
    frame.SetLine(30);
    ShowSprite(self, MoveSprite);
    return result;
}

// 1 if (can_attack) {
// 2     can_attack = false;
// 3     alarm[0] = game_get_speed(gamespeed_fps) * time_between_attacks;
// 4     do_player_damage(1);
// 5     draw_attack = true;
// 6 }
RValue* vsl_Object_obj_ppine_Collision_obj_tripp(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_ppine_Collision_obj_tripp", self);
    CompiledLocals<3> locals;
    RValue* a = locals[0];
    RValue* b = locals[1];
    frame.SetLine(1);
    if (!RValueToBool(Var(self, var_can_attack, a))) return result;
    frame.SetLine(2);
    SetVar(self, var_can_attack, Bool(false));
    frame.SetLine(3);
    SetAlarmSeconds(self, other, 0, var_time_between_attacks, a, b);
    frame.SetLine(4);
    RValue damage = RValue_Real(1);
    RValue* arguments[] = {&damage};
    vsl_Script_do_player_damage(self, other, locals[2], 1, arguments);
    frame.SetLine(5);
    SetVar(self, var_draw_attack, Bool(true));
    return result;
}

// 1  if (hp < 0) {
// 2      audio_play_sound(27, 1, false);
// 3      effect_create_above(ef_explosion, x, y, 0.2, 32768);
// 4      instance_destroy();
// 5  }
// 6  if (minion_name == "pip") {
// 7      draw_set_alpha(0.3);
// 8      mp_grid_draw(mp_grid_id);
// 9      draw_set_alpha(1);
// 10     draw_path(path, x, y, true);
// 11 }
// 12 if (draw_attack) {
// 13     draw_sprite(1, attack_frame, x, y);
// 14     attack_frame += 1;
// 15     if (attack_frame > sprite_get_number(1)) {
// 16         draw_attack = false;
// 17         attack_frame = 1;
// 18     }
// 19 }
// 20 draw_healthbar(x, y - 20, x + 20, y - 25, hp / original_hp * 100, c_white, c_red, 32768, 0, true, true);
// 21 draw_self();
RValue* vsl_Object_obj_ppine_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_ppine_Draw_0", self);
    CompiledLocals<4> locals;
    RValue* a = locals[0];
    RValue* b = locals[1];
    RValue* c = locals[2];
    RValue* d = locals[3];
    Enemy_BurstBelowZero(frame, 1, self, other);
    frame.SetLine(6);
    if (Equal(Var(self, var_minion_name, a), &debugName)) {
        frame.SetLine(7);
        CallB(self, other, a, fn_draw_set_alpha, RValue_Real(0.3));
        frame.SetLine(8);
        Var(self, var_mp_grid_id, b);
        CallB(self, other, a, fn_mp_grid_draw, *b);
        frame.SetLine(9);
        CallB(self, other, a, fn_draw_set_alpha, RValue_Real(1));
        frame.SetLine(10);
        Var(self, var_path, b);
        Var(self, var_x, c);
        Var(self, var_y, d);
        CallB(self, other, a, fn_draw_path, *b, *c, *d, Bool(true));
    }
    frame.SetLine(12);
    if (RValueToBool(Var(self, var_draw_attack, a))) {
        frame.SetLine(13);
        Var(self, var_attack_frame, b);
        Var(self, var_x, c);
        Var(self, var_y, d);
        CallB(self, other, a, fn_draw_sprite, RValue_Real(AttackSprite), *b, *c, *d);
        frame.SetLine(14);
        RValueAddAssignInt(b, 1);
        SetVarValue(self, var_attack_frame, b);
        frame.SetLine(15);
        if (Greater(b, CallB(self, other, a, fn_sprite_get_number, RValue_Real(AttackSprite)))) {
            frame.SetLine(16);
            SetVar(self, var_draw_attack, Bool(false));
            frame.SetLine(17);
            SetVar(self, var_attack_frame, RValue_Real(1));
        }
    }
    frame.SetLine(20);
    Enemy_DrawHealthBar(self, other);
    frame.SetLine(21);
    CallB(self, other, a, fn_draw_self);
    return result;
}

// The grid and the path made at creation are the enemy's own: a killed enemy and one alive when
// its room ends (or the game restarts) free them here, so rooms entered again hold no more.
// 1 mp_grid_destroy(mp_grid_id);
// 2 path_delete(path);
RValue* vsl_Object_obj_ppine_CleanUp_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_ppine_CleanUp_0", self);
    CompiledLocals<2> locals;
    RValue* a = locals[0];
    RValue* b = locals[1];
    frame.SetLine(1);
    Var(self, var_mp_grid_id, b);
    CallB(self, other, a, fn_mp_grid_destroy, *b);
    frame.SetLine(2);
    Var(self, var_path, b);
    CallB(self, other, a, fn_path_delete, *b);
    return result;
}
