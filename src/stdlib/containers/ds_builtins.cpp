#include "stdlib/containers/ds_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/values/value_compare.h"
#include "stdlib/containers/ds_grid_builtins.h"
#include "stdlib/containers/ds_handles.h"

namespace {

void F_DsSetPrecision(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { Ds_SetPrecision(ArgReal(args, 0)); }

void F_DsExists(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(Ds_Exists(ArgInt32(args, 0), ArgInt32(args, 1)) ? 1 : 0);
}

}  // namespace

void Ds_RegisterBuiltins()
{
    Builtin_Register("ds_set_precision", F_DsSetPrecision, 1);
    Builtin_Register("ds_exists", F_DsExists, 2);
    DsGrid_RegisterBuiltins();
}
