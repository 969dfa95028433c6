// The scripted effects' constructors (declared in draw/effects/effect_services.h): the script runs
// through the same "new" the compiled game uses, so the struct gets the script's prototype and
// class name.
#include "draw/effects/effect_services.h"

#include "core/builtins/builtin_function_table.h"
#include "core/objects/kw_object_base.h"
#include "core/values/value.h"
#include "script/code/script.h"

KWObjectBase* FX_ConstructFromScript(const char* scriptName, KWObjectBase* self)
{
    const int32_t id = scriptName ? Script_FindByName(scriptName) : -1;
    const int32_t index = Builtin_FindIndex("@@NewVSLObject@@");
    if (id < 0 || index < 0) return nullptr;
    const char* name = nullptr;
    BuiltinFn construct = nullptr;
    int32_t argumentCount = 0;
    Function_GetEntry(index, &name, &construct, &argumentCount);
    RValue made = {.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    RValue constructor = RValue_Real(id);
    construct(made, self, self, 1, &constructor);
    return RValueKind(&made) == ValueKind_Object ? made.object : nullptr;
}
