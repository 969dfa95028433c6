#include "game/scripts/scripts.h"

#include "game/link/records.h"
#include "game/statements.h"

// The file's stub; the lines are the file's own, the function declarations.
// 1 function shroud_clear_grid_setup(...) { ... }
RValue* vsl_GlobalScript_shroud_clear_grid_setup(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_GlobalScript_shroud_clear_grid_setup", self);
    SetUndefined(result);
    frame.SetLine(1);
    DefineScript(self, var_shroud_clear_grid_setup, vsl_Script_shroud_clear_grid_setup);
    return result;
}

// Stands for the script until its own code replaces it: a call has no effect.
RValue* vsl_Script_shroud_clear_grid_setup(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**) { return result; }
