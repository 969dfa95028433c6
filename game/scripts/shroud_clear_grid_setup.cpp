#include "game/scripts/scripts.h"

#include "core/values/value_operators.h"
#include "game/link/records.h"
#include "game/statements.h"
#include "stdlib/containers/ds_grid.h"
#include "stdlib/containers/ds_grid_access.h"

// The file's stub; the lines are the file's own, the function declarations.
// 1 function shroud_clear_grid_setup(...) { ... }
RValue* vsl_GlobalScript_shroud_clear_grid_setup(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_GlobalScript_shroud_clear_grid_setup", self);
    SetUndefined(result);
    frame.SetLine(1);
    DefineScript(self, var_shroud_clear_grid_setup, vsl_Script_shroud_clear_grid_setup);
    return result;
}

// The stencil of the fog's clearing disc: 0 inside the disc, 1 outside, around a centre cell.
// 1  function shroud_clear_grid_setup(radius, size) {
// 2      if (size mod 2 == 0) size += 1;
// 3      var grid = ds_grid_create(size, size);
// 4      var half = size div 2;
// 5      if (radius > half + 1) radius = half + 1;
// 6      for (var i = 0; i < size; i++) {
// 7          for (var j = 0; j < size; j++) {
// 8              var d = point_distance(half, half, i, j);
// 9              grid[# i, j] = d > radius ? 1 : 0;
// 10         }
// 11     }
// 12     return grid;
// 13 }
RValue* vsl_Script_shroud_clear_grid_setup(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** argv)
{
    CompiledFrame frame("vsl_Script_shroud_clear_grid_setup", self);
    Script_GetStatics(script_shroud_clear_grid_setup.id);
    SetUndefined(result);
    ScriptArgs args;
    ScriptArgs_Init(&args, argc, argv);
    RValue* radius = args.pointers[0];
    RValue* size = args.pointers[1];
    CompiledLocals<6> locals;
    RValue* grid = locals[0];
    RValue* half = locals[1];
    RValue* i = locals[2];
    RValue* j = locals[3];
    RValue* d = locals[4];
    RValue* temporary = locals[5];
    const RValue two = RValue_Real(2);
    const RValue zero = RValue_Real(0);
    const RValue one = RValue_Real(1);
    frame.SetLine(2);
    RValueAssign(temporary, size);
    if (Equal(RValueModAssign(temporary, &two), &zero)) RValueAddAssignInt(size, 1);
    frame.SetLine(3);
    *grid = RValue_Real(DsGrid_Create(RValueToInt32(size), RValueToInt32(size)));
    frame.SetLine(4);
    *half = Div(size, &two);
    frame.SetLine(5);
    RValueAssign(temporary, half);
    RValueAddAssignInt(temporary, 1);
    if (Greater(radius, temporary)) RValueAssign(radius, temporary);
    frame.SetLine(6);
    for (*i = zero; Less(i, size); RValueAddAssignInt(i, 1)) {
        frame.SetLine(7);
        for (*j = zero; Less(j, size); RValueAddAssignInt(j, 1)) {
            frame.SetLine(8);
            CallB(self, other, d, fn_point_distance, *half, *half, *i, *j);
            frame.SetLine(9);
            DsGrid_SetCell(RValueToInt32(grid), RValueToInt32(i), RValueToInt32(j), Greater(d, radius) ? &one : &zero);
        }
    }
    frame.SetLine(12);
    RValueAssign(result, grid);
    return result;
}
