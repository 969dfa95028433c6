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

// The binary lights' instance ids in the panel's order, L1 to L8: the caller keeps the list in its
// own light_list. An index past the panel is the array's own index error.
// 1  function lookup_light_by_id(index) {
// 2      light_list = [100013, 100015, 100019, 100017, 100016, 100014, 100018, 100020];
// 3      return light_list[index];
// 4  }
RValue* vsl_Script_lookup_light_by_id(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** argv)
{
    CompiledFrame frame("vsl_Script_lookup_light_by_id", self);
    Script_GetStatics(script_lookup_light_by_id.id);
    SetUndefined(result);
    ScriptArgs args;
    ScriptArgs_Init(&args, argc, argv);
    const RValue* index = args.pointers[0];
    CompiledLocals<1> locals;
    RValue* list = locals[0];
    frame.SetLine(2);
    CallB(self, other, list, fn_NewVSLArray, RValue_Real(100013), RValue_Real(100015), RValue_Real(100019),
        RValue_Real(100017), RValue_Real(100016), RValue_Real(100014), RValue_Real(100018), RValue_Real(100020));
    SetVarValue(self, var_light_list, list);
    frame.SetLine(3);
    Element(Var(self, var_light_list, list), index, result);
    return result;
}
