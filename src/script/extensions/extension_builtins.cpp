/*
 * Checks the script's arguments and passes the work on to the package table or the native function
 * table. The package builtins share one step that checks the argument count and turns the name
 * into an index, where -1 stands for an unknown package. The external builtins work by the id that
 * defining a function returned, so a define has to come before its call. Results are written over
 * the caller's value, which is freed first.
 */
#include "script/extensions/extension_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/errors/script_error.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "script/extensions/extension.h"
#include "script/extensions/native_library.h"

#include <algorithm>

namespace {

// Library, function, calling convention, result type and argument count; the argument types follow
// from position 5.
constexpr int32_t DefineFixedArguments = 5;
constexpr int32_t MixedTypesLimit = 4;
constexpr int32_t ArgumentType_Text = 1;

void Undefined(RValue& result)
{
    RValueFree(&result);
    result = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
}

// The package named by argument 0 when exactly `expected` arguments came; else reported.
bool PackageOf(int argc, int expected, const RValue* args, const char* message, int32_t* package)
{
    if (argc != expected) {
        ScriptError("%s", message);
        return false;
    }
    *package = Extension_FindByName(ArgString(args, 0));
    // True means the count was right, not that the package exists: the index may be -1, which each
    // caller must handle.
    return true;
}

}  // namespace

void F_ExtensionExists(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    int32_t package;
    // After a wrong argument count the result is left as the caller passed it.
    if (!PackageOf(argc, 1, args, "extension_exists() - requires one argument to be passed in", &package)) return;
    RValueFree(&result);
    result = RValue_Real(package >= 0 ? 1 : 0);
}

void F_ExtensionGetOptionCount(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    RValueFree(&result);
    // Set before the arguments are checked, so a call with the wrong number of them answers an
    // integer 0.
    result = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Int64};
    int32_t package;
    if (!PackageOf(argc, 1, args, "extension_get_option_count() - requires one argument to be passed in", &package)) return;
    const int32_t count = Extension_GetOptionCount(package);
    if (count < 0) return Undefined(result);
    // The kind is already Int64 from above, so just the number is filled in.
    result.i64 = count;
}

void F_ExtensionGetOptionNames(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    int32_t package;
    if (!PackageOf(argc, 1, args, "extension_get_option_names() - requires one argument to be passed in", &package)) return;
    RValueFree(&result);
    Extension_GetOptionNames(package, &result);
}

void F_ExtensionGetOptions(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    int32_t package;
    if (!PackageOf(argc, 1, args, "extension_get_options() - requires one argument to be passed in", &package)) return;
    RValueFree(&result);
    Extension_GetOptions(package, &result);
}

void F_ExtensionGetOptionValue(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    int32_t package;
    if (!PackageOf(argc, 2, args, "extension_get_option_value() - requires two arguments to be passed in", &package)) return;
    RValueFree(&result);
    Extension_GetOptionValue(package, ArgString(args, 1), &result);
}

void F_ExternalDefine(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    RValueFree(&result);
    // Set first, so every early return below leaves -1 as the answer.
    result = RValue_Real(-1);
    // The length test comes first so that argument 4 is read only when it exists. Two parameters
    // need argc 7, as 2 + 5. The sum is 64-bit, so a huge count from the script cannot overflow
    // it.
    if (argc < DefineFixedArguments || argc != int64_t{ArgInt32(args, 4)} + DefineFixedArguments)
        return ScriptError("Wrong number of arguments to external_define()");
    const int32_t count = argc - DefineFixedArguments;
    // Keeps the loop below inside `types`.
    if (count > NativeArgumentLimit) return ScriptError("DLL functions can have at most 16 arguments");
    int32_t types[NativeArgumentLimit] = {};
    for (int32_t i = 0; i < count; ++i) types[i] = ArgInt32(args, DefineFixedArguments + i);
    // Tests the types as the script gave them, before they are reduced to flags: with five or more
    // arguments each type has to be 0.
    if (count > MixedTypesLimit && std::any_of(types, types + count, [](int32_t type) { return type != 0; }))
        return ScriptError("DLL functions with more than 4 arguments cannot have string arguments");
    // DLL_Define takes text flags, so 1 stays 1 and every other type becomes 0.
    for (int32_t& type : types) type = type == ArgumentType_Text ? 1 : 0;
    const int32_t id = DLL_Define(ArgString(args, 0), ArgString(args, 1), ArgInt32(args, 2) != 0, count, types,
                                  ArgInt32(args, 3) == ArgumentType_Text);
    if (id == -1) return ScriptError("Error defining an external function.");
    result = RValue_Real(id);
}

void F_ExternalCall(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args)
{
    // Without arguments the id becomes -1 and the function returns before `args + 1` is used.
    const int32_t id = argc > 0 ? ArgInt32(args, 0) : -1;
    RValueFree(&result);
    result = RValue_Real(-1);
    if (id < 0) return;
    // The id is dropped: with argc 3 the native function gets two arguments, starting at args[1].
    DLL_Call(self, other, id, argc - 1, args + 1, &result);
}

void F_ExternalFree(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // Anything but a string with text is ignored without a report, and the result is not written.
    if (argc > 0 && RValueKind(&args[0]) == ValueKind_String && RValueStringText(&args[0]) != nullptr)
        DLL_Free(ArgString(args, 0));
}
