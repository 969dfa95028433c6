// The player, Tripp: walks in eight directions under the keys or gamepad 0's left stick, stops
// per axis at colliders, faces its last direction, steps audibly while walking, and clears the
// fog around itself. It moves in its draw event, so it moves once per drawn frame.
#include "game/objects/objects.h"

#include "core/values/value_operators.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/scripts/scripts.h"
#include "game/statements.h"

#include <tuple>

namespace {

const RValue alive = ConstString("alive");
const RValue timerUniform = ConstString("utimer");

constexpr int32_t FootstepSteps = 15;
constexpr int32_t FootstepSound = 25;
constexpr int32_t LowHealthSound = 18;
constexpr int32_t ShadowSprite = 0;
constexpr int32_t HitFlashShader = 0;
constexpr int32_t White = 16777215;
constexpr int32_t LeftStickHorizontal = 32785;
constexpr int32_t LeftStickVertical = 32786;

constexpr int32_t DeathSprite = 55;
constexpr int32_t DeathArtAbove = 82;
constexpr int32_t DeathArtBelow = 74;
constexpr int32_t EmptyHeartSprite = 87;
constexpr int32_t FullHeartSprite = 30;
constexpr int32_t EmptyHalfHeartSprite = 13;
constexpr int32_t HalfHeartSprite = 8;
constexpr int32_t HeartSpacing = 16;

// The sprites facing down, up, right and left.
constexpr int32_t FacingDown = 65;
constexpr int32_t FacingUp = 60;
constexpr int32_t FacingRight = 27;
constexpr int32_t FacingLeft = 45;

void SetBuiltin(KWObjectBase* self, const LinkRecord& record, RValue value, int32_t index = ArrayIndex_None)
{
    Variable_WriteBySlot(self, record.id, index, &value);
}

// One direction's chain of alternatives, tested left to right up to the first that holds: a key
// read the frame's way, a key read directly or by the frame, and the stick past half its
// rescaled travel.
bool Held(KWObjectBase* self, KWObjectBase* other, RValue* scratch, const LinkRecord& arrowRead, int32_t arrow, int32_t letter,
          int32_t axis, double beyond)
{
    const RValue limit = RValue_Real(beyond);
    if (RValueToBool(CallB(self, other, scratch, arrowRead, RValue_Real(arrow)))) return true;
    if (RValueToBool(CallB(self, other, scratch, fn_keyboard_check, RValue_Real(letter)))) return true;
    CallB(self, other, scratch, fn_gamepad_axis_value, RValue_Real(0), RValue_Real(axis));
    return beyond < 0 ? Less(scratch, &limit) : Greater(scratch, &limit);
}

}  // namespace

// 1  input_disabled = false;
// 2  mov_spd = 2;
// 3  walking = false;
// 4  gamepad_set_axis_deadzone(0, 0.5);
// 5  alarm[0] = 15;
// 6  max_hp = 5;
// 7  hp = max_hp;
// 8  state = "alive";
// 9  was_hit = false;
// 10 flash_time = 0;
// 11 sh_handle_timer = shader_get_uniform(0, "utimer");
// 12 heart_sprite_frame = 1;
// 13 half_heart_sprite_frame = 1;
// 14 draw_death_art = false;
// 15 weapon_equipped = 0;
RValue* vsl_Object_obj_tripp_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_tripp_Create_0", self);
    CompiledLocals<1> locals;
    RValue* a = locals[0];
    frame.SetLine(1);
    SetVar(self, var_input_disabled, Bool(false));
    frame.SetLine(2);
    SetVar(self, var_mov_spd, RValue_Real(2));
    frame.SetLine(3);
    SetVar(self, var_walking, Bool(false));
    frame.SetLine(4);
    CallB(self, other, a, fn_gamepad_set_axis_deadzone, RValue_Real(0), RValue_Real(0.5));
    frame.SetLine(5);
    SetBuiltin(self, var_alarm, RValue_Real(FootstepSteps), 0);
    frame.SetLine(6);
    SetVar(self, var_max_hp, RValue_Real(5));
    frame.SetLine(7);
    SetVarValue(self, var_hp, Var(self, var_max_hp, a));
    frame.SetLine(8);
    SetVarValue(self, var_state, &alive);
    frame.SetLine(9);
    SetVar(self, var_was_hit, Bool(false));
    frame.SetLine(10);
    SetVar(self, var_flash_time, RValue_Real(0));
    frame.SetLine(11);
    SetVarValue(self, var_sh_handle_timer, CallB(self, other, a, fn_shader_get_uniform, RValue_Real(HitFlashShader), timerUniform));
    frame.SetLine(12);
    SetVar(self, var_heart_sprite_frame, RValue_Real(1));
    frame.SetLine(13);
    SetVar(self, var_half_heart_sprite_frame, RValue_Real(1));
    frame.SetLine(14);
    SetVar(self, var_draw_death_art, Bool(false));
    frame.SetLine(15);
    SetVar(self, var_weapon_equipped, RValue_Real(0));
    return result;
}

// 1 if (walking) audio_play_sound(25, 1, false);
// 2 alarm[0] = 15;
RValue* vsl_Object_obj_tripp_Alarm_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_tripp_Alarm_0", self);
    CompiledLocals<1> locals;
    frame.SetLine(1);
    if (RValueToBool(Var(self, var_walking, locals[0])))
        CallB(self, other, locals[0], fn_audio_play_sound, RValue_Real(FootstepSound), RValue_Real(1), Bool(false));
    frame.SetLine(2);
    SetBuiltin(self, var_alarm, RValue_Real(FootstepSteps), 0);
    return result;
}

// 1 shroud_clear_position(x, y);
RValue* vsl_Object_obj_tripp_Step_2(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_tripp_Step_2", self);
    CompiledLocals<3> locals;
    frame.SetLine(1);
    RValue* arguments[] = {Var(self, var_x, locals[0]), Var(self, var_y, locals[1])};
    vsl_Script_shroud_clear_position(self, other, locals[2], 2, arguments);
    return result;
}

// 1 shroud_radius = 7.5;
// 2 shroud_clear_grid = shroud_clear_grid_setup(shroud_radius, obj_shroud.clear_grid_size);
RValue* vsl_Object_obj_tripp_Other_4(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_tripp_Other_4", self);
    CompiledLocals<3> locals;
    frame.SetLine(1);
    SetVar(self, var_shroud_radius, RValue_Real(7.5));
    frame.SetLine(2);
    RValue* arguments[] = {Var(self, var_shroud_radius, locals[0]), ObjVar(ObjectIndex_Shroud, var_clear_grid_size, locals[1])};
    SetVarValue(self, var_shroud_clear_grid, vsl_Script_shroud_clear_grid_setup(self, other, locals[2], 2, arguments));
    return result;
}

// 1 ds_grid_destroy(shroud_clear_grid);
RValue* vsl_Object_obj_tripp_Destroy_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_tripp_Destroy_0", self);
    CompiledLocals<2> locals;
    frame.SetLine(1);
    CallB(self, other, locals[1], fn_ds_grid_destroy, *Var(self, var_shroud_clear_grid, locals[0]));
    return result;
}

// 1  var h = 0, v = 0;
// 2  if (!input_disabled) {
// 3      if (keyboard_check(38) || keyboard_check(87) || gamepad_axis_value(0, 32786) < -0.5) v -= 1;
// 4      if (keyboard_check_direct(40) || keyboard_check(83) || gamepad_axis_value(0, 32786) > 0.5) v += 1;
// 5      if (keyboard_check_direct(37) || keyboard_check(65) || gamepad_axis_value(0, 32785) < -0.5) h -= 1;
// 6      if (keyboard_check_direct(39) || keyboard_check(68) || gamepad_axis_value(0, 32785) > 0.5) h += 1;
// 7  }
// 8  if (v == 1) sprite_index = 65;
// 9  if (v == -1) sprite_index = 60;
// 10 if (h == 1) sprite_index = 27;
// 11 if (h == -1) sprite_index = 45;
// 12 if (h == 0 && v == 0) {
// 13     walking = false;
// 14     image_index = 1;
// 15     image_speed = 0;
// 16 } else {
// 17     walking = true;
// 18     image_speed = 1;
// 19     move_dir = point_direction(0, 0, h, v);
// 20     h = lengthdir_x(mov_spd, move_dir);
// 21     v = lengthdir_y(mov_spd, move_dir);
// 22     if (!check_x_collision(h)) x += h;
// 23     if (!check_y_collision(v)) y += v;
// 24 }
// 25 draw_sprite_ext(0, 1, x - 8, y + 12, 1, 1, 0, c_white, 1);
// 26 if (was_hit) {
// 27     shader_set(0);
// 28     shader_set_uniform_f(sh_handle_timer, flash_time - alarm[1]);
// 29     draw_self();
// 30     shader_reset();
// 31 } else draw_self();
RValue* vsl_Object_obj_tripp_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_tripp_Draw_0", self);
    CompiledLocals<5> locals;
    RValue* h = locals[0];
    RValue* v = locals[1];
    RValue* a = locals[2];
    RValue* b = locals[3];
    RValue* c = locals[4];
    const RValue zero = RValue_Real(0);
    const RValue one = RValue_Real(1);
    const RValue minusOne = RValue_Real(-1);
    frame.SetLine(1);
    *h = zero;
    *v = zero;
    frame.SetLine(2);
    if (!RValueToBool(Var(self, var_input_disabled, a))) {
        frame.SetLine(3);
        if (Held(self, other, a, fn_keyboard_check, 38, 87, LeftStickVertical, -0.5)) RValueAddAssignInt(v, -1);
        frame.SetLine(4);
        if (Held(self, other, a, fn_keyboard_check_direct, 40, 83, LeftStickVertical, 0.5)) RValueAddAssignInt(v, 1);
        frame.SetLine(5);
        if (Held(self, other, a, fn_keyboard_check_direct, 37, 65, LeftStickHorizontal, -0.5)) RValueAddAssignInt(h, -1);
        frame.SetLine(6);
        if (Held(self, other, a, fn_keyboard_check_direct, 39, 68, LeftStickHorizontal, 0.5)) RValueAddAssignInt(h, 1);
    }
    frame.SetLine(8);
    if (Equal(v, &one)) SetBuiltin(self, var_sprite_index, RValue_Real(FacingDown));
    frame.SetLine(9);
    if (Equal(v, &minusOne)) SetBuiltin(self, var_sprite_index, RValue_Real(FacingUp));
    frame.SetLine(10);
    if (Equal(h, &one)) SetBuiltin(self, var_sprite_index, RValue_Real(FacingRight));
    frame.SetLine(11);
    if (Equal(h, &minusOne)) SetBuiltin(self, var_sprite_index, RValue_Real(FacingLeft));
    frame.SetLine(12);
    if (Equal(h, &zero) && Equal(v, &zero)) {
        frame.SetLine(13);
        SetVar(self, var_walking, Bool(false));
        frame.SetLine(14);
        SetBuiltin(self, var_image_index, RValue_Real(1));
        frame.SetLine(15);
        SetBuiltin(self, var_image_speed, RValue_Real(0));
    } else {
        frame.SetLine(17);
        SetVar(self, var_walking, Bool(true));
        frame.SetLine(18);
        SetBuiltin(self, var_image_speed, RValue_Real(1));
        frame.SetLine(19);
        SetVarValue(self, var_move_dir, CallB(self, other, a, fn_point_direction, zero, zero, *h, *v));
        frame.SetLine(20);
        CallB(self, other, a, fn_lengthdir_x, *Var(self, var_mov_spd, b), *Var(self, var_move_dir, c));
        RValueAssign(h, a);
        frame.SetLine(21);
        CallB(self, other, a, fn_lengthdir_y, *Var(self, var_mov_spd, b), *Var(self, var_move_dir, c));
        RValueAssign(v, a);
        frame.SetLine(22);
        RValue* step[] = {h};
        if (!RValueToBool(vsl_Script_check_x_collision(self, other, a, 1, step))) {
            RValueAddAssign(Var(self, var_x, b), h);
            Variable_WriteBySlot(self, var_x.id, ArrayIndex_None, b);
        }
        frame.SetLine(23);
        step[0] = v;
        if (!RValueToBool(vsl_Script_check_y_collision(self, other, a, 1, step))) {
            RValueAddAssign(Var(self, var_y, b), v);
            Variable_WriteBySlot(self, var_y.id, ArrayIndex_None, b);
        }
    }
    frame.SetLine(25);
    Var(self, var_x, a);
    RValueAddAssignInt(a, -8);
    Var(self, var_y, b);
    RValueAddAssignInt(b, 12);
    CallB(self, other, c, fn_draw_sprite_ext, RValue_Real(ShadowSprite), one, *a, *b, one, one, zero, RValue_Real(White), one);
    frame.SetLine(26);
    if (RValueToBool(Var(self, var_was_hit, a))) {
        frame.SetLine(27);
        CallB(self, other, c, fn_shader_set, RValue_Real(HitFlashShader));
        frame.SetLine(28);
        Var(self, var_flash_time, a);
        RValueSubAssign(a, Var(self, var_alarm, b, 1));
        CallB(self, other, c, fn_shader_set_uniform_f, *Var(self, var_sh_handle_timer, b), *a);
        frame.SetLine(29);
        CallB(self, other, c, fn_draw_self);
        frame.SetLine(30);
        CallB(self, other, c, fn_shader_reset);
    } else {
        frame.SetLine(31);
        CallB(self, other, c, fn_draw_self);
    }
    return result;
}

// 1 was_hit = false;
RValue* vsl_Object_obj_tripp_Alarm_1(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_tripp_Alarm_1", self);
    frame.SetLine(1);
    SetVar(self, var_was_hit, Bool(false));
    return result;
}

// The low-health warning repeats back to back while the player lives below 30 % of its health.
// 1 if (hp / max_hp < 0.3 && !audio_is_playing(18) && hp > 0) audio_play_sound(18, 1, false);
RValue* vsl_Object_obj_tripp_Step_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_tripp_Step_0", self);
    CompiledLocals<2> locals;
    RValue* a = locals[0];
    RValue* b = locals[1];
    const RValue low = RValue_Real(0.3);
    const RValue zero = RValue_Real(0);
    frame.SetLine(1);
    RValueDivAssign(Var(self, var_hp, a), Var(self, var_max_hp, b));
    if (Less(a, &low) && !RValueToBool(CallB(self, other, b, fn_audio_is_playing, RValue_Real(LowHealthSound))) &&
        Greater(Var(self, var_hp, a), &zero))
        CallB(self, other, b, fn_audio_play_sound, RValue_Real(LowHealthSound), RValue_Real(1), Bool(false));
    return result;
}

// The death animation stops on its last frame.
// 1 if (sprite_index == 55) {
// 2     image_index = -1;
// 3     image_speed = 0;
// 4 }
RValue* vsl_Object_obj_tripp_Other_7(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_tripp_Other_7", self);
    CompiledLocals<1> locals;
    const RValue death = RValue_Real(DeathSprite);
    frame.SetLine(1);
    if (!Equal(Var(self, var_sprite_index, locals[0]), &death)) return result;
    frame.SetLine(2);
    SetBuiltin(self, var_image_index, RValue_Real(-1));
    frame.SetLine(3);
    SetBuiltin(self, var_image_speed, RValue_Real(0));
    return result;
}

// The fog is drawn on the GUI layer before the player; the death art, once shown, and the hearts
// at the top left: empty containers, full hearts over them, and the halves at 16 × n.
// 1  obj_shroud.depth = obj_tripp.depth + 1;
// 2  if (draw_death_art) {
// 3      draw_set_alpha(1);
// 4      draw_sprite(82, 1, display_get_gui_width() / 2, display_get_gui_height() / 2 - 75);
// 5      draw_sprite(74, 1, display_get_gui_width() / 2, display_get_gui_height() / 2 + 75);
// 6  }
// 7  var has_half = hp != floor(hp);
// 8  var has_half_container = max_hp != floor(max_hp);
// 9  heart_sprite_frame += sprite_get_speed(30) / game_get_speed(gamespeed_fps);
// 10 half_heart_sprite_frame += sprite_get_speed(8) / game_get_speed(gamespeed_fps);
// 11 if (heart_sprite_frame > sprite_get_number(30)) heart_sprite_frame = 0;
// 12 if (half_heart_sprite_frame > sprite_get_number(8)) half_heart_sprite_frame = 0;
// 13 for (var i = 0; i < floor(max_hp); i++) draw_sprite(87, 1, 1 + 16 * i, 1);
// 14 for (var i = 0; i < floor(hp); i++) draw_sprite(30, heart_sprite_frame, 1 + 16 * i, 1);
// 15 if (has_half_container) draw_sprite(13, 1, 16 * floor(max_hp), 1);
// 16 if (has_half) draw_sprite(8, half_heart_sprite_frame, 16 * floor(hp), 1);
RValue* vsl_Object_obj_tripp_Draw_64(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_tripp_Draw_64", self);
    CompiledLocals<6> locals;
    RValue* a = locals[0];
    RValue* b = locals[1];
    RValue* i = locals[2];
    RValue* hasHalf = locals[3];
    RValue* hasHalfContainer = locals[4];
    RValue* c = locals[5];
    const RValue one = RValue_Real(1);
    const RValue two = RValue_Real(2);
    frame.SetLine(1);
    RValueAddAssignInt(ObjVar(ObjectIndex_Player, var_depth, a), 1);
    Variable_SetOnTarget(ObjectIndex_Shroud, var_depth.id, ArrayIndex_None, a);
    frame.SetLine(2);
    if (RValueToBool(Var(self, var_draw_death_art, a))) {
        frame.SetLine(3);
        CallB(self, other, c, fn_draw_set_alpha, one);
        for (const auto& [line, sprite, offset] : {std::tuple{4, DeathArtAbove, -75}, std::tuple{5, DeathArtBelow, 75}}) {
            frame.SetLine(line);
            RValueDivAssign(CallB(self, other, a, fn_display_get_gui_width), &two);
            RValueDivAssign(CallB(self, other, b, fn_display_get_gui_height), &two);
            RValueAddAssignInt(b, offset);
            CallB(self, other, c, fn_draw_sprite, RValue_Real(sprite), one, *a, *b);
        }
    }
    frame.SetLine(7);
    *hasHalf = Bool(!Equal(Var(self, var_hp, a), CallB(self, other, b, fn_floor, *a)));
    frame.SetLine(8);
    *hasHalfContainer = Bool(!Equal(Var(self, var_max_hp, a), CallB(self, other, b, fn_floor, *a)));
    for (const auto& [line, record, sprite] :
         {std::tuple{9, &var_heart_sprite_frame, FullHeartSprite}, std::tuple{10, &var_half_heart_sprite_frame, HalfHeartSprite}}) {
        frame.SetLine(line);
        RValueDivAssign(CallB(self, other, a, fn_sprite_get_speed, RValue_Real(sprite)), CallB(self, other, b, fn_game_get_speed, RValue_Real(0)));
        RValueAddAssign(Var(self, *record, b), a);
        SetVarValue(self, *record, b);
    }
    for (const auto& [line, record, sprite] :
         {std::tuple{11, &var_heart_sprite_frame, FullHeartSprite}, std::tuple{12, &var_half_heart_sprite_frame, HalfHeartSprite}}) {
        frame.SetLine(line);
        if (Greater(Var(self, *record, a), CallB(self, other, b, fn_sprite_get_number, RValue_Real(sprite)))) SetVar(self, *record, RValue_Real(0));
    }
    frame.SetLine(13);
    for (*i = RValue_Real(0); Less(i, CallB(self, other, a, fn_floor, *Var(self, var_max_hp, b))); RValueAddAssignInt(i, 1))
        CallB(self, other, c, fn_draw_sprite, RValue_Real(EmptyHeartSprite), one, RValue_Real(1 + HeartSpacing * RValueToReal(i)), one);
    frame.SetLine(14);
    for (*i = RValue_Real(0); Less(i, CallB(self, other, a, fn_floor, *Var(self, var_hp, b))); RValueAddAssignInt(i, 1))
        CallB(self, other, c, fn_draw_sprite, RValue_Real(FullHeartSprite), *Var(self, var_heart_sprite_frame, b),
              RValue_Real(1 + HeartSpacing * RValueToReal(i)), one);
    frame.SetLine(15);
    if (RValueToBool(hasHalfContainer)) {
        CallB(self, other, a, fn_floor, *Var(self, var_max_hp, b));
        CallB(self, other, c, fn_draw_sprite, RValue_Real(EmptyHalfHeartSprite), one, RValue_Real(HeartSpacing * RValueToReal(a)), one);
    }
    frame.SetLine(16);
    if (RValueToBool(hasHalf)) {
        CallB(self, other, a, fn_floor, *Var(self, var_hp, b));
        CallB(self, other, c, fn_draw_sprite, RValue_Real(HalfHeartSprite), *Var(self, var_half_heart_sprite_frame, b),
              RValue_Real(HeartSpacing * RValueToReal(a)), one);
    }
    return result;
}
