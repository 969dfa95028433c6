// The electro gun lying in a room: the player takes it by touching it and holds it for the rest of
// the game.
#include "game/objects/objects.h"

#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"

namespace {

constexpr int32_t PickupSound = 23;

}  // namespace

// 1 if (place_meeting(x, y, obj_tripp)) {
// 2     with (obj_tripp) weapon_equipped = 1;  // a 64-bit integer
// 3     audio_play_sound(23, 1, false);
// 4     instance_destroy();
// 5 }
// 6 draw_self();
RValue* vsl_Object_obj_electro_gun_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_electro_gun_Draw_0", self);
    CompiledLocals<3> locals;
    RValue* a = locals[0];
    RValue* x = locals[1];
    RValue* y = locals[2];
    frame.SetLine(1);
    Var(self, var_x, x);
    Var(self, var_y, y);
    if (RValueToBool(CallB(self, other, a, fn_place_meeting, *x, *y, RValue_Real(ObjectIndex_Player)))) {
        frame.SetLine(2);
        for (With with(self, other, ObjectIndex_Player); with.Visiting(); with.Next()) SetVar(self, var_weapon_equipped, Int64(1));
        frame.SetLine(3);
        CallB(self, other, a, fn_audio_play_sound, RValue_Real(PickupSound), RValue_Real(1), Bool(false));
        frame.SetLine(4);
        CallB(self, other, a, fn_instance_destroy);
    }
    frame.SetLine(6);
    CallB(self, other, a, fn_draw_self);
    return result;
}
