// The emergency light: a red beacon that turns 5 degrees a frame. The light named "primary" also
// darkens the room while draw_dark holds: it paints the beacon into a black room-sized surface and
// lays that surface over everything drawn before it at the room's darkness.
#include "game/objects/objects.h"

#include "core/values/value_operators.h"
#include "game/link/records.h"
#include "game/statements.h"
#include "shell/events/event_dispatch.h"

namespace {

const RValue noName = ConstString("");
const RValue lightSurfaceName = ConstString("light_surf");
const RValue primary = ConstString("primary");

constexpr int32_t BeaconSprite = 23;
constexpr int32_t Red = 255;
constexpr int32_t White = 16777215;
constexpr int32_t NormalBlending = 0;

// draw_dark && light_name == "primary", left to right with short-circuit.
bool DarkensTheRoom(KWObjectBase* self, RValue* scratch)
{
    if (!RValueToBool(Var(self, var_draw_dark, scratch))) return false;
    Var(self, var_light_name, scratch);
    return Equal(scratch, &primary);
}

// global.light_surf = surface_create(room_width, room_height);
void CreateLightSurface(KWObjectBase* self, KWObjectBase* other, RValue* width, RValue* height, RValue* surface)
{
    RoomVar(self, var_room_width, width);
    RoomVar(self, var_room_height, height);
    CallB(self, other, surface, fn_surface_create, *width, *height);
    SetGlobalValue(var_light_surf, surface);
}

}  // namespace

// 1 event_inherited();
// 2 room_darkness = 0.35;
// 3 draw_dark = false;
// 4 light_name = "";
RValue* vsl_Object_obj_emergency_light_PreCreate_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_emergency_light_PreCreate_0", self);
    frame.SetLine(1);
    Event_PerformInherited(self, other);
    frame.SetLine(2);
    SetVar(self, var_room_darkness, RValue_Real(0.35));
    frame.SetLine(3);
    SetVar(self, var_draw_dark, Bool(false));
    frame.SetLine(4);
    SetVarValue(self, var_light_name, &noName);
    return result;
}

// Every light makes a room-sized surface; the one an earlier light made is freed first, so the
// lab entered again or a second light holds one surface, not one more each time.
// 1 if (variable_global_exists("light_surf") && surface_exists(global.light_surf)) surface_free(global.light_surf);
// 2 global.light_surf = surface_create(room_width, room_height);
// 3 light_enabled = true;
// 4 light_rotation = 0;
RValue* vsl_Object_obj_emergency_light_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_emergency_light_Create_0", self);
    CompiledLocals<4> locals;
    RValue* a = locals[0];
    RValue* b = locals[1];
    RValue* c = locals[2];
    frame.SetLine(1);
    if (RValueToBool(CallB(self, other, a, fn_variable_global_exists, lightSurfaceName))) {
        GlobalVar(var_light_surf, b);
        if (RValueToBool(CallB(self, other, a, fn_surface_exists, *b))) CallB(self, other, a, fn_surface_free, *b);
    }
    frame.SetLine(2);
    CreateLightSurface(self, other, a, b, c);
    frame.SetLine(3);
    SetVar(self, var_light_enabled, Bool(true));
    frame.SetLine(4);
    SetVar(self, var_light_rotation, RValue_Real(0));
    return result;
}

// 1  if (!light_enabled) exit;
// 2  light_rotation += 5;
// 3  if (light_rotation > 360) light_rotation = 0;
// 4  if (surface_exists(global.light_surf)) {
// 5      if (draw_dark && light_name == "primary") {
// 6          surface_set_target(global.light_surf);
// 7          draw_clear(c_black);
// 8      }
// 9      gpu_set_blendmode(bm_normal);
// 10     draw_sprite_ext(23, 0, x, y, 1, 1, light_rotation, c_red, 0.7);
// 11     gpu_set_blendmode(bm_normal);
// 12     if (draw_dark && light_name == "primary") {
// 13         surface_reset_target();
// 14         draw_surface_ext(global.light_surf, 0, 0, 1, 1, 0, c_white, room_darkness);
// 15     }
// 16 } else global.light_surf = surface_create(room_width, room_height);
RValue* vsl_Object_obj_emergency_light_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_emergency_light_Draw_0", self);
    CompiledLocals<6> locals;
    RValue* a = locals[0];
    RValue* b = locals[1];
    RValue* c = locals[2];
    RValue* d = locals[3];
    RValue* e = locals[4];
    const RValue zero = RValue_Real(0);
    const RValue one = RValue_Real(1);
    frame.SetLine(1);
    if (!RValueToBool(Var(self, var_light_enabled, a))) return result;
    frame.SetLine(2);
    Var(self, var_light_rotation, a);
    RValueAddAssignInt(a, 5);
    SetVarValue(self, var_light_rotation, a);
    frame.SetLine(3);
    const RValue fullTurn = RValue_Real(360);
    Var(self, var_light_rotation, a);
    if (Greater(a, &fullTurn)) SetVar(self, var_light_rotation, RValue_Real(0));
    frame.SetLine(4);
    GlobalVar(var_light_surf, b);
    if (!RValueToBool(CallB(self, other, a, fn_surface_exists, *b))) {
        frame.SetLine(16);
        CreateLightSurface(self, other, a, b, c);
        return result;
    }
    frame.SetLine(5);
    if (DarkensTheRoom(self, a)) {
        frame.SetLine(6);
        GlobalVar(var_light_surf, b);
        CallB(self, other, a, fn_surface_set_target, *b);
        frame.SetLine(7);
        CallB(self, other, a, fn_draw_clear, zero);
    }
    frame.SetLine(9);
    CallB(self, other, a, fn_gpu_set_blendmode, RValue_Real(NormalBlending));
    frame.SetLine(10);
    Var(self, var_x, b);
    Var(self, var_y, c);
    Var(self, var_light_rotation, d);
    CallB(self, other, a, fn_draw_sprite_ext, RValue_Real(BeaconSprite), zero, *b, *c, one, one, *d, RValue_Real(Red), RValue_Real(0.7));
    frame.SetLine(11);
    CallB(self, other, a, fn_gpu_set_blendmode, RValue_Real(NormalBlending));
    frame.SetLine(12);
    if (DarkensTheRoom(self, a)) {
        frame.SetLine(13);
        CallB(self, other, a, fn_surface_reset_target);
        frame.SetLine(14);
        GlobalVar(var_light_surf, b);
        Var(self, var_room_darkness, e);
        CallB(self, other, a, fn_draw_surface_ext, *b, zero, zero, one, one, zero, RValue_Real(White), *e);
    }
    return result;
}
