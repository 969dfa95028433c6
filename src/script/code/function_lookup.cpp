/*
 * Resolves a name by asking the script, extension and builtin tables in turn, adding the base of
 * the id range to a script or extension index: script 4 becomes 100004.
 */
#include "script/code/function_lookup.h"

#include "core/builtins/builtin_function_table.h"
#include "script/code/script.h"
#include "script/extensions/extension.h"

bool Function_Find(const char* name, int32_t* id)
{
    *id = -1;
    if (name == nullptr || name[0] == '\0') return false;
    if (const int32_t script = Script_FindIndexByFullName(name); script >= 0) {
        *id = FunctionId_ScriptBase + script;
        return true;
    }
    if (const int32_t extension = Extension_FindFunctionId(name); extension >= 0) {
        *id = FunctionId_ExtensionBase + extension;
        return true;
    }
    *id = Builtin_FindIndex(name);
    // Builtin ids have no base added.
    return *id >= 0;
}
