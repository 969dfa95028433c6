// The pause screen: P deactivates every instance but itself and the fog, keeps a picture of the
// application surface in a surface with a buffer copy as backup, and draws that picture every
// frame until P again brings everything back. Blending is off around both copies, so they replace
// pixels instead of blending with them.
#include "game/objects/objects.h"

#include "core/values/value_operators.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"

namespace {

constexpr int32_t PauseKey = 80;  // P
constexpr int32_t FixedBuffer = 0;

// if (surface_exists(pauseSurf)) surface_free(pauseSurf);
// if (buffer_exists(pauseSurfBuffer)) buffer_delete(pauseSurfBuffer);
void FreePicture(CompiledFrame& frame, int32_t firstLine, KWObjectBase* self, KWObjectBase* other, RValue* scratch, RValue* handle)
{
    frame.SetLine(firstLine);
    Var(self, var_pauseSurf, handle);
    if (RValueToBool(CallB(self, other, scratch, fn_surface_exists, *handle))) CallB(self, other, scratch, fn_surface_free, *handle);
    frame.SetLine(firstLine + 1);
    Var(self, var_pauseSurfBuffer, handle);
    if (RValueToBool(CallB(self, other, scratch, fn_buffer_exists, *handle))) CallB(self, other, scratch, fn_buffer_delete, *handle);
}

}  // namespace

// 1 pause = false;
// 2 pauseSurf = -1;
// 3 pauseSurfBuffer = -1;
// 4 resW = 688;
// 5 resH = 387;
RValue* vsl_Object_obj_pause_Create_0(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_pause_Create_0", self);
    frame.SetLine(1);
    SetVar(self, var_pause, Bool(false));
    frame.SetLine(2);
    SetVar(self, var_pauseSurf, RValue_Real(-1));
    frame.SetLine(3);
    SetVar(self, var_pauseSurfBuffer, RValue_Real(-1));
    frame.SetLine(4);
    SetVar(self, var_resW, RValue_Real(688));
    frame.SetLine(5);
    SetVar(self, var_resH, RValue_Real(387));
    return result;
}

// 1  gpu_set_blendenable(false);
// 2  if (pause) {
// 3      surface_set_target(application_surface);
// 4      if (surface_exists(pauseSurf)) draw_surface(pauseSurf, 0, 0);
// 5      else {
// 6          pauseSurf = surface_create(resW, resH);
// 7          buffer_set_surface(pauseSurfBuffer, pauseSurf, 0);
// 8      }
// 9      surface_reset_target();
// 10 }
// 11 if (keyboard_check_pressed(80)) {
// 12     if (!pause) {
// 13         pause = true;
// 14         instance_deactivate_all(true);
// 15         instance_activate_object(13);
// 16         pauseSurf = surface_create(resW, resH);
// 17         surface_set_target(pauseSurf);
// 18         draw_surface(application_surface, 0, 0);
// 19         surface_reset_target();
// 20         if (buffer_exists(pauseSurfBuffer)) buffer_delete(pauseSurfBuffer);
// 21         pauseSurfBuffer = buffer_create(resW * resH * 4, buffer_fixed, 1);
// 22         buffer_get_surface(pauseSurfBuffer, pauseSurf, 0);
// 23     } else {
// 24         pause = false;
// 25         instance_activate_all();
// 26         if (surface_exists(pauseSurf)) surface_free(pauseSurf);
// 27         if (buffer_exists(pauseSurfBuffer)) buffer_delete(pauseSurfBuffer);
// 28         pauseSurf = -1;
// 29         pauseSurfBuffer = -1;
// 30     }
// 31 }
// 32 gpu_set_blendenable(true);
RValue* vsl_Object_obj_pause_Draw_77(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_pause_Draw_77", self);
    CompiledLocals<4> locals;
    RValue* a = locals[0];
    RValue* b = locals[1];
    RValue* c = locals[2];
    const RValue zero = RValue_Real(0);
    frame.SetLine(1);
    CallB(self, other, a, fn_gpu_set_blendenable, Bool(false));
    frame.SetLine(2);
    if (RValueToBool(Var(self, var_pause, a))) {
        frame.SetLine(3);
        RoomVar(self, var_application_surface, b);
        CallB(self, other, a, fn_surface_set_target, *b);
        frame.SetLine(4);
        Var(self, var_pauseSurf, b);
        if (RValueToBool(CallB(self, other, a, fn_surface_exists, *b))) {
            CallB(self, other, a, fn_draw_surface, *b, zero, zero);
        } else {
            frame.SetLine(6);
            Var(self, var_resW, b);
            Var(self, var_resH, c);
            SetVarValue(self, var_pauseSurf, CallB(self, other, a, fn_surface_create, *b, *c));
            frame.SetLine(7);
            Var(self, var_pauseSurfBuffer, b);
            Var(self, var_pauseSurf, c);
            CallB(self, other, a, fn_buffer_set_surface, *b, *c, zero);
        }
        frame.SetLine(9);
        CallB(self, other, a, fn_surface_reset_target);
    }
    frame.SetLine(11);
    if (RValueToBool(CallB(self, other, a, fn_keyboard_check_pressed, RValue_Real(PauseKey)))) {
        frame.SetLine(12);
        if (!RValueToBool(Var(self, var_pause, a))) {
            frame.SetLine(13);
            SetVar(self, var_pause, Bool(true));
            frame.SetLine(14);
            CallB(self, other, a, fn_instance_deactivate_all, Bool(true));
            frame.SetLine(15);
            CallB(self, other, a, fn_instance_activate_object, RValue_Real(ObjectIndex_Shroud));
            frame.SetLine(16);
            Var(self, var_resW, b);
            Var(self, var_resH, c);
            SetVarValue(self, var_pauseSurf, CallB(self, other, a, fn_surface_create, *b, *c));
            frame.SetLine(17);
            Var(self, var_pauseSurf, b);
            CallB(self, other, a, fn_surface_set_target, *b);
            frame.SetLine(18);
            RoomVar(self, var_application_surface, b);
            CallB(self, other, a, fn_draw_surface, *b, zero, zero);
            frame.SetLine(19);
            CallB(self, other, a, fn_surface_reset_target);
            frame.SetLine(20);
            Var(self, var_pauseSurfBuffer, b);
            if (RValueToBool(CallB(self, other, a, fn_buffer_exists, *b))) CallB(self, other, a, fn_buffer_delete, *b);
            frame.SetLine(21);
            Var(self, var_resW, b);
            RValueMulAssign(b, Var(self, var_resH, c));
            const RValue bytesPerPixel = RValue_Real(4);
            RValueMulAssign(b, &bytesPerPixel);
            SetVarValue(self, var_pauseSurfBuffer, CallB(self, other, a, fn_buffer_create, *b, RValue_Real(FixedBuffer), RValue_Real(1)));
            frame.SetLine(22);
            Var(self, var_pauseSurfBuffer, b);
            Var(self, var_pauseSurf, c);
            CallB(self, other, a, fn_buffer_get_surface, *b, *c, zero);
        } else {
            frame.SetLine(24);
            SetVar(self, var_pause, Bool(false));
            frame.SetLine(25);
            CallB(self, other, a, fn_instance_activate_all);
            FreePicture(frame, 26, self, other, a, b);
            // The freed ids go to the next surface or buffer made, whoever makes it: kept here, the
            // clean-up at the room's end would free that one.
            frame.SetLine(28);
            SetVar(self, var_pauseSurf, RValue_Real(-1));
            frame.SetLine(29);
            SetVar(self, var_pauseSurfBuffer, RValue_Real(-1));
        }
    }
    frame.SetLine(32);
    CallB(self, other, a, fn_gpu_set_blendenable, Bool(true));
    return result;
}

// 1 if (surface_exists(pauseSurf)) surface_free(pauseSurf);
// 2 if (buffer_exists(pauseSurfBuffer)) buffer_delete(pauseSurfBuffer);
RValue* vsl_Object_obj_pause_CleanUp_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_pause_CleanUp_0", self);
    CompiledLocals<2> locals;
    FreePicture(frame, 1, self, other, locals[0], locals[1]);
    return result;
}
