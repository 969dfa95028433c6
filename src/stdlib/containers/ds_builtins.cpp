/*
 * Registers a precision setter and an existence test, both thin wrappers that decode their
 * arguments for the handle layer, then runs the container families' registrations in turn.
 */
#include "stdlib/containers/ds_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/padded_arguments.h"
#include "core/values/value_compare.h"
#include "stdlib/containers/ds_grid_builtins.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_list_builtins.h"
#include "stdlib/containers/ds_map_builtins.h"
#include "stdlib/containers/ds_priority_builtins.h"
#include "stdlib/containers/ds_stack_queue_builtins.h"

namespace {

void F_DsSetPrecision(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { Ds_SetPrecision(ArgReal(args, 0)); }

void F_DsExists(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The answer is the number 1 or 0, not a value of the bool kind.
    result = RValue_Real(Ds_Exists(ArgInt32(args, 0), ArgInt32(args, 1)) ? 1 : 0);
}

}  // namespace

void Ds_RegisterBuiltins(void (*afterMaps)())
{
    Builtin_Register("ds_set_precision", WithArguments<1, F_DsSetPrecision>, 1);
    Builtin_Register("ds_exists", WithArguments<2, F_DsExists>, 2);
    DsStackQueue_RegisterBuiltins();
    DsList_RegisterBuiltins();
    DsMap_RegisterBuiltins();
    // Whatever this registers takes its ids between the map and priority families, so adding a
    // builtin there shifts every id after it.
    if (afterMaps) afterMaps();
    DsPriority_RegisterBuiltins();
    DsGrid_RegisterBuiltins();
}
