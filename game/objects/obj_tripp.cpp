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
const RValue dead = ConstString("dead");
const RValue instancesLayer = ConstString("instances");

constexpr int32_t GridType = 5;  // ds_type_grid
constexpr int32_t FootstepSteps = 15;
constexpr int32_t FootstepSound = 25;
constexpr int32_t LowHealthSound = 18;
constexpr int32_t ShadowSprite = 0;
constexpr int32_t HitFlashShader = 0;
constexpr int32_t White = 16777215;
constexpr int32_t LeftStickHorizontal = 32785;
constexpr int32_t LeftStickVertical = 32786;

constexpr int32_t DeathSprite = 55;
constexpr int32_t DeathSound = 0;
constexpr int32_t AnyKey = 1;
constexpr int32_t ExplosionEffect = 0;
constexpr int32_t ExplosionSize = 3;
constexpr int32_t ExplosionColour = 4235519;
constexpr int32_t DeathArtAbove = 82;
constexpr int32_t DeathArtBelow = 74;
constexpr int32_t EmptyHeartSprite = 87;
constexpr int32_t FullHeartSprite = 30;
constexpr int32_t EmptyHalfHeartSprite = 13;
constexpr int32_t HalfHeartSprite = 8;
constexpr int32_t HeartSpacing = 16;

constexpr int32_t SpaceKey = 32;
constexpr int32_t ElectroBall = 8;
constexpr int32_t MostBalls = 3;
constexpr int32_t ShotSound = 10;
constexpr int32_t GunInHand = 34;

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

// The death steps of the draw event: the player explodes once, and when the death sound has
// ended the room dims, the death art is due, and any key restarts the game.
void DrawDead(CompiledFrame& frame, KWObjectBase* self, KWObjectBase* other)
{
    CompiledLocals<2> locals;
    RValue* a = locals[0];
    RValue* c = locals[1];
    frame.SetLine(2);
    if (Equal(Var(self, var_state, a), &alive)) {
        frame.SetLine(3);
        CallB(self, other, c, fn_effect_create_above, RValue_Real(ExplosionEffect), VarValue(self, var_x),
              VarValue(self, var_y), RValue_Real(ExplosionSize), RValue_Real(ExplosionColour));
        frame.SetLine(4);
        CallB(self, other, c, fn_audio_stop_all);
        frame.SetLine(5);
        CallB(self, other, c, fn_audio_play_sound, RValue_Real(DeathSound), RValue_Real(1), Bool(false));
        frame.SetLine(6);
        SetVarValue(self, var_state, &dead);
        frame.SetLine(7);
        SetBuiltin(self, var_sprite_index, RValue_Real(DeathSprite));
        frame.SetLine(8);
        SetBuiltin(self, var_image_speed, RValue_Real(1));
    }
    frame.SetLine(10);
    if (!RValueToBool(CallB(self, other, c, fn_audio_is_playing, RValue_Real(DeathSound)))) {
        frame.SetLine(11);
        if (RValueToBool(CallB(self, other, c, fn_keyboard_check_pressed, RValue_Real(AnyKey)))) CallB(self, other, c, fn_game_restart);
        frame.SetLine(12);
        CallB(self, other, c, fn_draw_set_colour, RValue_Real(0));
        frame.SetLine(13);
        CallB(self, other, c, fn_draw_set_alpha, RValue_Real(0.5));
        frame.SetLine(14);
        CallB(self, other, c, fn_draw_rectangle, RValue_Real(0), RValue_Real(0), RoomVarValue(self, var_room_width),
              RoomVarValue(self, var_room_height), Bool(false));
        frame.SetLine(15);
        SetVar(self, var_draw_death_art, Bool(true));
    }
    frame.SetLine(17);
    CallB(self, other, c, fn_draw_self);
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

// The stencil of the room before is freed; in the first room there is none yet.
// 1 if (is_real(shroud_clear_grid)) ds_grid_destroy(shroud_clear_grid);
// 2 shroud_radius = 7.5;
// 3 shroud_clear_grid = shroud_clear_grid_setup(shroud_radius, obj_shroud.clear_grid_size);
RValue* vsl_Object_obj_tripp_Other_4(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_tripp_Other_4", self);
    CompiledLocals<3> locals;
    frame.SetLine(1);
    if (RValueKind(Var(self, var_shroud_clear_grid, locals[0])) == ValueKind_Number)
        CallB(self, other, locals[1], fn_ds_grid_destroy, *locals[0]);
    frame.SetLine(2);
    SetVar(self, var_shroud_radius, RValue_Real(7.5));
    frame.SetLine(3);
    RValue* arguments[] = {Var(self, var_shroud_radius, locals[0]), ObjVar(ObjectIndex_Shroud, var_clear_grid_size, locals[1])};
    SetVarValue(self, var_shroud_clear_grid, vsl_Script_shroud_clear_grid_setup(self, other, locals[2], 2, arguments));
    return result;
}

// 1 ds_grid_destroy(shroud_clear_grid);
RValue* vsl_Object_obj_tripp_Destroy_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_tripp_Destroy_0", self);
    CompiledLocals<1> locals;
    frame.SetLine(1);
    CallB(self, other, locals[0], fn_ds_grid_destroy, VarValue(self, var_shroud_clear_grid));
    return result;
}

// game_restart lets the persistent player go with neither its destroy event nor a next room start,
// so without this every restart would keep its stencil; a destroy that freed the stencil already
// leaves nothing for this to free.
// 1 if (ds_exists(shroud_clear_grid, ds_type_grid)) ds_grid_destroy(shroud_clear_grid);
RValue* vsl_Object_obj_tripp_CleanUp_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_tripp_CleanUp_0", self);
    CompiledLocals<2> locals;
    RValue* a = locals[0];
    RValue* grid = locals[1];
    frame.SetLine(1);
    Var(self, var_shroud_clear_grid, grid);
    if (RValueToBool(CallB(self, other, a, fn_ds_exists, *grid, RValue_Real(GridType)))) CallB(self, other, a, fn_ds_grid_destroy, *grid);
    return result;
}

namespace {

// Where a shot leaves the player facing one way, and the input along that way that makes the
// ball jump ahead on its first draw.
struct ShotFacing {
    int32_t sprite;
    int32_t line;  // of its instance_create_layer
    double dx, dy;
    int32_t directionX, directionY;
    bool horizontal;  // the input compared is h, else v
};

constexpr ShotFacing ShotFacings[] = {
    {45, 35, -13, -1, -1, 0, true},
    {27, 38, 13, -1, 1, 0, true},
    {60, 41, 1, -15, 0, -1, false},
    {65, 44, 0, 15, 0, 1, false},
};

// Step 5 of the draw event, lines 31 to 48: with the gun and fewer than three balls, space fires
// a ball the way the player faces. `q` holds the reference instance_create_layer answers, and the
// with over it writes the ball's direction.
void Fire(CompiledFrame& frame, KWObjectBase* self, KWObjectBase* other, const RValue* h, const RValue* v, RValue* a, RValue* b,
          RValue* c)
{
    frame.SetLine(31);
    if (RValueToBool(Var(self, var_input_disabled, a))) return;
    if (!RValueToBool(CallB(self, other, a, fn_keyboard_check_pressed, RValue_Real(SpaceKey)))) return;
    frame.SetLine(32);
    const RValue equipped = RValue_Real(1);
    const RValue most = RValue_Real(MostBalls);
    if (!Equal(Var(self, var_weapon_equipped, a), &equipped)) return;
    if (!Less(CallB(self, other, a, fn_instance_number, RValue_Real(ElectroBall)), &most)) return;
    frame.SetLine(33);
    CallB(self, other, a, fn_audio_play_sound, RValue_Real(ShotSound), RValue_Real(1), Bool(false));
    for (const ShotFacing& facing : ShotFacings) {
        frame.SetLine(facing.line - 1);
        const RValue sprite = RValue_Real(facing.sprite);
        if (!Equal(Var(self, var_sprite_index, a), &sprite)) continue;
        frame.SetLine(facing.line);
        Var(self, var_x, b);
        const RValue dx = RValue_Real(facing.dx);
        RValueAddAssign(b, &dx);
        Var(self, var_y, c);
        const RValue dy = RValue_Real(facing.dy);
        RValueAddAssign(c, &dy);
        SetVarValue(self, var_q, CallB(self, other, a, fn_instance_create_layer, *b, *c, instancesLayer, RValue_Real(ElectroBall)));
        frame.SetLine(facing.line + 1);
        const RValue wanted = RValue_Real(facing.horizontal ? facing.directionX : facing.directionY);
        const bool moving = Equal(facing.horizontal ? h : v, &wanted);
        Var(self, var_q, a);
        for (With with(self, other, a); with.Visiting(); with.Next()) {
            SetVar(self, var_dir_x, RValue_Real(facing.directionX));
            SetVar(self, var_dir_y, RValue_Real(facing.directionY));
            if (moving) SetVar(self, var_tripp_moving, Bool(true));
        }
        return;
    }
}

// Step 9 of the draw event, lines 69 to 76: the gun in hand by the facing; facing up, the player
// is drawn once more over it.
void DrawGunInHand(CompiledFrame& frame, KWObjectBase* self, KWObjectBase* other, RValue* a, RValue* b, RValue* c)
{
    frame.SetLine(69);
    const RValue equipped = RValue_Real(1);
    if (!Equal(Var(self, var_weapon_equipped, a), &equipped)) return;
    struct Hold {
        int32_t line;
        double dx, dy, xscale, yscale, angle;
    };
    const RValue left = RValue_Real(FacingLeft), up = RValue_Real(FacingUp), down = RValue_Real(FacingDown);
    frame.SetLine(70);
    Var(self, var_sprite_index, c);
    Hold hold{75, 7, 0, -1, 1, 0};
    if (Equal(c, &left)) {
        hold = {70, -7, 0, 1, 1, 0};
    } else if (frame.SetLine(71), Equal(c, &up)) {
        hold = {72, 0, -10, 1, 1, -90};
    } else if (frame.SetLine(74), Equal(c, &down)) {
        hold = {74, 0, 10, -1, -1, -90};
    }
    frame.SetLine(hold.line);
    Var(self, var_x, a);
    const RValue dx = RValue_Real(hold.dx);
    RValueAddAssign(a, &dx);
    Var(self, var_y, b);
    const RValue dy = RValue_Real(hold.dy);
    RValueAddAssign(b, &dy);
    CallB(self, other, c, fn_draw_sprite_ext, RValue_Real(GunInHand), RValue_Real(1), *a, *b, RValue_Real(hold.xscale),
          RValue_Real(hold.yscale), RValue_Real(hold.angle), RValue_Real(White), RValue_Real(1));
    if (hold.line == 72) {
        frame.SetLine(73);
        CallB(self, other, c, fn_draw_self);
    }
}

}  // namespace

// 1  if (hp <= 0) {
// 2      if (state == "alive") {
// 3          effect_create_above(ef_explosion, x, y, 3, 4235519);
// 4          audio_stop_all();
// 5          audio_play_sound(0, 1, false);
// 6          state = "dead";
// 7          sprite_index = 55;
// 8          image_speed = 1;
// 9      }
// 10     if (!audio_is_playing(0)) {
// 11         if (keyboard_check_pressed(vk_anykey)) game_restart();
// 12         draw_set_colour(c_black);
// 13         draw_set_alpha(0.5);
// 14         draw_rectangle(0, 0, room_width, room_height, false);
// 15         draw_death_art = true;
// 16     }
// 17     draw_self();
// 18     exit;
// 19 }
// 20 var h = 0, v = 0;
// 21 if (!input_disabled) {
// 22     if (keyboard_check(38) || keyboard_check(87) || gamepad_axis_value(0, 32786) < -0.5) v -= 1;
// 23     if (keyboard_check_direct(40) || keyboard_check(83) || gamepad_axis_value(0, 32786) > 0.5) v += 1;
// 24     if (keyboard_check_direct(37) || keyboard_check(65) || gamepad_axis_value(0, 32785) < -0.5) h -= 1;
// 25     if (keyboard_check_direct(39) || keyboard_check(68) || gamepad_axis_value(0, 32785) > 0.5) h += 1;
// 26 }
// 27 if (v == 1) sprite_index = 65;
// 28 if (v == -1) sprite_index = 60;
// 29 if (h == 1) sprite_index = 27;
// 30 if (h == -1) sprite_index = 45;
// 31 if (!input_disabled && keyboard_check_pressed(vk_space)) {
// 32     if (weapon_equipped == 1 && instance_number(obj_electro_ball) < 3) {
// 33         audio_play_sound(10, 1, false);
// 34         if (sprite_index == 45) {
// 35             q = instance_create_layer(x - 13, y - 1, "instances", obj_electro_ball);
// 36             with (q) { dir_x = -1; dir_y = 0; if (h == -1) tripp_moving = true; }
// 37         } else if (sprite_index == 27) {
// 38             q = instance_create_layer(x + 13, y - 1, "instances", obj_electro_ball);
// 39             with (q) { dir_x = 1; dir_y = 0; if (h == 1) tripp_moving = true; }
// 40         } else if (sprite_index == 60) {
// 41             q = instance_create_layer(x + 1, y - 15, "instances", obj_electro_ball);
// 42             with (q) { dir_x = 0; dir_y = -1; if (v == -1) tripp_moving = true; }
// 43         } else if (sprite_index == 65) {
// 44             q = instance_create_layer(x, y + 15, "instances", obj_electro_ball);
// 45             with (q) { dir_x = 0; dir_y = 1; if (v == 1) tripp_moving = true; }
// 46         }
// 47     }
// 48 }
// 49 if (h == 0 && v == 0) {
// 50     walking = false;
// 51     image_index = 1;
// 52     image_speed = 0;
// 53 } else {
// 54     walking = true;
// 55     image_speed = 1;
// 56     move_dir = point_direction(0, 0, h, v);
// 57     h = lengthdir_x(mov_spd, move_dir);
// 58     v = lengthdir_y(mov_spd, move_dir);
// 59     if (!check_x_collision(h)) x += h;
// 60     if (!check_y_collision(v)) y += v;
// 61 }
// 62 draw_sprite_ext(0, 1, x - 8, y + 12, 1, 1, 0, c_white, 1);
// 63 if (was_hit) {
// 64     shader_set(0);
// 65     shader_set_uniform_f(sh_handle_timer, flash_time - alarm[1]);
// 66     draw_self();
// 67     shader_reset();
// 68 } else draw_self();
// 69 if (weapon_equipped == 1) {
// 70     if (sprite_index == 45) draw_sprite_ext(34, 1, x - 7, y, 1, 1, 0, c_white, 1);
// 71     else if (sprite_index == 60) {
// 72         draw_sprite_ext(34, 1, x, y - 10, 1, 1, -90, c_white, 1);
// 73         draw_self();
// 74     } else if (sprite_index == 65) draw_sprite_ext(34, 1, x, y + 10, -1, -1, -90, c_white, 1);
// 75     else draw_sprite_ext(34, 1, x + 7, y, -1, 1, 0, c_white, 1);
// 76 }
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
    if (LessOrEqual(Var(self, var_hp, a), &zero)) {
        DrawDead(frame, self, other);
        return result;
    }
    frame.SetLine(20);
    *h = zero;
    *v = zero;
    frame.SetLine(21);
    if (!RValueToBool(Var(self, var_input_disabled, a))) {
        frame.SetLine(22);
        if (Held(self, other, a, fn_keyboard_check, 38, 87, LeftStickVertical, -0.5)) RValueAddAssignInt(v, -1);
        frame.SetLine(23);
        if (Held(self, other, a, fn_keyboard_check_direct, 40, 83, LeftStickVertical, 0.5)) RValueAddAssignInt(v, 1);
        frame.SetLine(24);
        if (Held(self, other, a, fn_keyboard_check_direct, 37, 65, LeftStickHorizontal, -0.5)) RValueAddAssignInt(h, -1);
        frame.SetLine(25);
        if (Held(self, other, a, fn_keyboard_check_direct, 39, 68, LeftStickHorizontal, 0.5)) RValueAddAssignInt(h, 1);
    }
    frame.SetLine(27);
    if (Equal(v, &one)) SetBuiltin(self, var_sprite_index, RValue_Real(FacingDown));
    frame.SetLine(28);
    if (Equal(v, &minusOne)) SetBuiltin(self, var_sprite_index, RValue_Real(FacingUp));
    frame.SetLine(29);
    if (Equal(h, &one)) SetBuiltin(self, var_sprite_index, RValue_Real(FacingRight));
    frame.SetLine(30);
    if (Equal(h, &minusOne)) SetBuiltin(self, var_sprite_index, RValue_Real(FacingLeft));
    Fire(frame, self, other, h, v, a, b, c);
    frame.SetLine(49);
    if (Equal(h, &zero) && Equal(v, &zero)) {
        frame.SetLine(50);
        SetVar(self, var_walking, Bool(false));
        frame.SetLine(51);
        SetBuiltin(self, var_image_index, RValue_Real(1));
        frame.SetLine(52);
        SetBuiltin(self, var_image_speed, RValue_Real(0));
    } else {
        frame.SetLine(54);
        SetVar(self, var_walking, Bool(true));
        frame.SetLine(55);
        SetBuiltin(self, var_image_speed, RValue_Real(1));
        frame.SetLine(56);
        SetVarValue(self, var_move_dir, CallB(self, other, a, fn_point_direction, zero, zero, *h, *v));
        frame.SetLine(57);
        CallB(self, other, a, fn_lengthdir_x, VarValue(self, var_mov_spd), VarValue(self, var_move_dir));
        RValueAssign(h, a);
        frame.SetLine(58);
        CallB(self, other, a, fn_lengthdir_y, VarValue(self, var_mov_spd), VarValue(self, var_move_dir));
        RValueAssign(v, a);
        frame.SetLine(59);
        RValue* step[] = {h};
        if (!RValueToBool(vsl_Script_check_x_collision(self, other, a, 1, step))) {
            RValueAddAssign(Var(self, var_x, b), h);
            Variable_WriteBySlot(self, var_x.id, ArrayIndex_None, b);
        }
        frame.SetLine(60);
        step[0] = v;
        if (!RValueToBool(vsl_Script_check_y_collision(self, other, a, 1, step))) {
            RValueAddAssign(Var(self, var_y, b), v);
            Variable_WriteBySlot(self, var_y.id, ArrayIndex_None, b);
        }
    }
    frame.SetLine(62);
    Var(self, var_x, a);
    RValueAddAssignInt(a, -8);
    Var(self, var_y, b);
    RValueAddAssignInt(b, 12);
    CallB(self, other, c, fn_draw_sprite_ext, RValue_Real(ShadowSprite), one, *a, *b, one, one, zero, RValue_Real(White), one);
    frame.SetLine(63);
    if (RValueToBool(Var(self, var_was_hit, a))) {
        frame.SetLine(64);
        CallB(self, other, c, fn_shader_set, RValue_Real(HitFlashShader));
        frame.SetLine(65);
        Var(self, var_flash_time, a);
        RValueSubAssign(a, Var(self, var_alarm, b, 1));
        CallB(self, other, c, fn_shader_set_uniform_f, VarValue(self, var_sh_handle_timer), *a);
        frame.SetLine(66);
        CallB(self, other, c, fn_draw_self);
        frame.SetLine(67);
        CallB(self, other, c, fn_shader_reset);
    } else {
        frame.SetLine(68);
        CallB(self, other, c, fn_draw_self);
    }
    DrawGunInHand(frame, self, other, a, b, c);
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
    {
        const Value hp = VarValue(self, var_hp);
        *hasHalf = Bool(!Equal(hp, CallValue(self, other, fn_floor, hp)));
    }
    frame.SetLine(8);
    {
        const Value maxHp = VarValue(self, var_max_hp);
        *hasHalfContainer = Bool(!Equal(maxHp, CallValue(self, other, fn_floor, maxHp)));
    }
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
        if (Greater(VarValue(self, *record), CallValue(self, other, fn_sprite_get_number, RValue_Real(sprite)))) SetVar(self, *record, RValue_Real(0));
    }
    frame.SetLine(13);
    for (*i = RValue_Real(0); Less(i, CallValue(self, other, fn_floor, VarValue(self, var_max_hp))); RValueAddAssignInt(i, 1))
        CallB(self, other, c, fn_draw_sprite, RValue_Real(EmptyHeartSprite), one, RValue_Real(1 + HeartSpacing * RValueToReal(i)), one);
    frame.SetLine(14);
    for (*i = RValue_Real(0); Less(i, CallValue(self, other, fn_floor, VarValue(self, var_hp))); RValueAddAssignInt(i, 1))
        CallB(self, other, c, fn_draw_sprite, RValue_Real(FullHeartSprite), VarValue(self, var_heart_sprite_frame),
              RValue_Real(1 + HeartSpacing * RValueToReal(i)), one);
    frame.SetLine(15);
    if (RValueToBool(hasHalfContainer)) {
        const Value whole = CallValue(self, other, fn_floor, VarValue(self, var_max_hp));
        CallB(self, other, c, fn_draw_sprite, RValue_Real(EmptyHalfHeartSprite), one, RValue_Real(HeartSpacing * RValueToReal(&whole)), one);
    }
    frame.SetLine(16);
    if (RValueToBool(hasHalf)) {
        const Value whole = CallValue(self, other, fn_floor, VarValue(self, var_hp));
        CallB(self, other, c, fn_draw_sprite, RValue_Real(HalfHeartSprite), VarValue(self, var_half_heart_sprite_frame),
              RValue_Real(HeartSpacing * RValueToReal(&whole)), one);
    }
    return result;
}
