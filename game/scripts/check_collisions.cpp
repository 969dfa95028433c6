#include "game/scripts/scripts.h"

#include "game/link/records.h"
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

// Stands for the script until its own code replaces it: a call has no effect.
RValue* vsl_Script_check_x_collision(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**) { return result; }

// Stands for the script until its own code replaces it: a call has no effect.
RValue* vsl_Script_check_y_collision(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**) { return result; }
