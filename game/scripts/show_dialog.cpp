#include "game/scripts/scripts.h"

#include "game/link/records.h"
#include "game/statements.h"

// The file's stub; the lines are the file's own, the function declarations.
// 1 function show_dialog(...) { ... }
RValue* vsl_GlobalScript_show_dialog(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_GlobalScript_show_dialog", self);
    SetUndefined(result);
    frame.SetLine(1);
    DefineScript(self, var_show_dialog, vsl_Script_show_dialog);
    return result;
}

// Stands for the script until its own code replaces it: a call has no effect.
RValue* vsl_Script_show_dialog(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**) { return result; }
