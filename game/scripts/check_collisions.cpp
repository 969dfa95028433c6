#include "game/scripts/scripts.h"

#include "core/values/value_operators.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"

// The file's stub; the lines are the file's own, the function declarations.
// 1 function check_x_collision(...) { ... }
// 2 function check_y_collision(...) { ... }
RValue* vsl_GlobalScript_check_collisions(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_GlobalScript_check_collisions", self);
    SetUndefined(result);
    frame.SetLine(1);
    DefineScript(self, var_check_x_collision, vsl_Script_check_x_collision);
    frame.SetLine(2);
    DefineScript(self, var_check_y_collision, vsl_Script_check_y_collision);
    return result;
}

namespace {

// Whether the player, moved by the displacement along one axis, would meet a collider: each
// collider object in turn, tested with every player instance as place_meeting's caller. The two
// scripts' lines are the same but for the axis.
// 1  function check_x_collision(dx) {
// 2      _collision_list = [28, 21, 25, 27];
// 3      for (var i = 0; i < array_length(_collision_list); i++) {
// 4          with (obj_tripp) {
// 5              if (place_meeting(x + dx, y, _collision_list[i])) return true;
// 6          }
// 7      }
// 8      return false;
// 9  }
RValue* MeetsACollider(const char* name, const LinkRecord& script, bool alongX, KWObjectBase* self,
                       KWObjectBase* other, RValue* result, int32_t argc, RValue** argv)
{
    CompiledFrame frame(name, self);
    Script_GetStatics(script.id);
    SetUndefined(result);
    ScriptArgs args;
    ScriptArgs_Init(&args, argc, argv);
    const RValue* displacement = args.pointers[0];
    CompiledLocals<5> locals;
    RValue* i = locals[0];
    RValue* a = locals[1];
    RValue* b = locals[2];
    RValue* c = locals[3];
    RValue* d = locals[4];
    frame.SetLine(2);
    CallB(self, other, a, fn_NewVSLArray, RValue_Real(28), RValue_Real(21), RValue_Real(25), RValue_Real(27));
    SetVarValue(self, var_collision_list, a);
    frame.SetLine(3);
    for (*i = RValue_Real(0); Less(i, CallB(self, other, a, fn_array_length, VarValue(self, var_collision_list))); RValueAddAssignInt(i, 1)) {
        frame.SetLine(4);
        for (With with(self, other, ObjectIndex_Player); with.Visiting(); with.Next()) {
            frame.SetLine(5);
            Var(self, var_x, a);
            Var(self, var_y, b);
            RValueAddAssign(alongX ? a : b, displacement);
            Var(self, var_collision_list, c, RValueToInt32(i));
            CallB(self, other, d, fn_place_meeting, *a, *b, *c);
            if (RValueToBool(d)) {
                *result = Bool(true);
                return result;
            }
        }
    }
    frame.SetLine(8);
    *result = Bool(false);
    return result;
}

}  // namespace

RValue* vsl_Script_check_x_collision(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** argv)
{
    return MeetsACollider("vsl_Script_check_x_collision", script_check_x_collision, true, self, other, result, argc, argv);
}

// As check_x_collision, with the displacement added to y.
RValue* vsl_Script_check_y_collision(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** argv)
{
    return MeetsACollider("vsl_Script_check_y_collision", script_check_y_collision, false, self, other, result, argc, argv);
}
