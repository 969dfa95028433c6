#include "game/scripts/scripts.h"

#include "game/link/records.h"
#include "game/statements.h"

// The file's stub; the lines are the file's own, the function declarations.
// 1 function lookup_light_by_id(...) { ... }
RValue* vsl_GlobalScript_lookup_light_by_id(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_GlobalScript_lookup_light_by_id", self);
    SetUndefined(result);
    frame.SetLine(1);
    DefineScript(self, var_lookup_light_by_id, vsl_Script_lookup_light_by_id);
    return result;
}

// Stands for the script until its own code replaces it: a call has no effect.
RValue* vsl_Script_lookup_light_by_id(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**) { return result; }
