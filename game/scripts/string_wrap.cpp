#include "game/scripts/scripts.h"

#include "game/link/records.h"
#include "game/statements.h"

// The file's stub; the lines are the file's own, the function declarations.
// 1 function string_wrap(...) { ... }
RValue* vsl_GlobalScript_string_wrap(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_GlobalScript_string_wrap", self);
    SetUndefined(result);
    frame.SetLine(1);
    DefineScript(self, var_string_wrap, vsl_Script_string_wrap);
    return result;
}

// Stands for the script until its own code replaces it: a call has no effect.
RValue* vsl_Script_string_wrap(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**) { return result; }
