#include "io/os/environment_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/memory/memory_manager.h"
#include "core/text/shared_text.h"
#include "platform/system/environment.h"

namespace {

// An unset variable, or a string without text for its name, reads as the empty string.
void F_EnvironmentGetVariable(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const bool absent = RValueKind(&args[0]) == ValueKind_String && RValueStringText(&args[0]) == nullptr;
    char* value = absent ? nullptr : GetEnvUTF8(ArgString(args, 0));
    RValueSetString(&result, value != nullptr ? value : "");
    MemoryManager_Free(value);
}

}  // namespace

void EnvironmentBuiltins_Register() { Builtin_Register("environment_get_variable", F_EnvironmentGetVariable, 1); }
