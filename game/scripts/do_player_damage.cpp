#include "game/scripts/scripts.h"

#include "game/link/records.h"
#include "game/statements.h"

// The file's stub; the lines are the file's own, the function declarations.
// 1 function do_player_damage(...) { ... }
RValue* vsl_GlobalScript_do_player_damage(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_GlobalScript_do_player_damage", self);
    SetUndefined(result);
    frame.SetLine(1);
    DefineScript(self, var_do_player_damage, vsl_Script_do_player_damage);
    return result;
}

// Stands for the script until its own code replaces it: a call has no effect.
RValue* vsl_Script_do_player_damage(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**) { return result; }
