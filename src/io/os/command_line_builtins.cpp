/*
 * Gives scripts the number of command line tokens and each token by index, both taken from the
 * startup settings. The registration binds each script name to its handler and argument count, and
 * the handlers leave their answer in `result`.
 */
#include "io/os/command_line_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/memory/memory_manager.h"
#include "core/runtime/startup_settings.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"

namespace {

void F_ParameterCount(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    // The old value is released first, since the plain assignment below would overwrite it without
    // doing so.
    RValueFree(&result);
    result = RValue_Real(ParameterCount());
}

// A token out of range reads as the empty string.
void F_ParameterString(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    char* token = ParameterString(ArgInt32(args, 0));
    // Set before the token is freed, because the text is read from it here.
    RValueSetString(&result, token != nullptr ? token : "");
    MemoryManager_Free(token);
}

}  // namespace

void CommandLineBuiltins_Register()
{
    Builtin_Register("parameter_count", F_ParameterCount, 0);
    Builtin_Register("parameter_string", F_ParameterString, 1);
}
