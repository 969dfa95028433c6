#include "game/scripts/scripts.h"

#include "core/values/value_operators.h"
#include "game/grid_calls.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"
#include "stdlib/containers/ds_grid_access.h"

// The file's stub; the lines are the file's own, the function declarations.
// 1 function shroud_clear_position(...) { ... }
RValue* vsl_GlobalScript_shroud_clear_position(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_GlobalScript_shroud_clear_position", self);
    SetUndefined(result);
    frame.SetLine(1);
    DefineScript(self, var_shroud_clear_position, vsl_Script_shroud_clear_position);
    return result;
}

// Clears the fog in the caller's stencil disc around a room position. Near an edge of the room
// part of the stencil falls outside the fog grid; those cells are skipped without a word, since
// the player stands there every step.
// 1  function shroud_clear_position(x, y) {
// 2      var cx = x div obj_shroud.grid_size;
// 3      var cy = y div obj_shroud.grid_size;
// 4      var r = obj_shroud.clear_grid_size div 2;
// 5      cx -= r;
// 6      cy -= r;
// 7      var w = ds_grid_width(obj_shroud.shroud_grid);
// 8      var h = ds_grid_height(obj_shroud.shroud_grid);
// 9      for (var i = 0; i < obj_shroud.clear_grid_size; i++) {
// 10         for (var j = 0; j < obj_shroud.clear_grid_size; j++) {
// 11             var v = shroud_clear_grid[# i, j];
// 12             var fx = cx + i, fy = cy + j;
// 13             if (v == 0 && fx >= 0 && fy >= 0 && fx < w && fy < h) obj_shroud.shroud_grid[# fx, fy] = v;
// 14         }
// 15     }
// 16 }
RValue* vsl_Script_shroud_clear_position(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** argv)
{
    CompiledFrame frame("vsl_Script_shroud_clear_position", self);
    Script_GetStatics(script_shroud_clear_position.id);
    SetUndefined(result);
    ScriptArgs args;
    ScriptArgs_Init(&args, argc, argv);
    const RValue* x = args.pointers[0];
    const RValue* y = args.pointers[1];
    CompiledLocals<10> locals;
    RValue* cx = locals[0];
    RValue* cy = locals[1];
    RValue* r = locals[2];
    RValue* w = locals[3];
    RValue* h = locals[4];
    RValue* i = locals[5];
    RValue* j = locals[6];
    RValue* v = locals[7];
    RValue* fogGrid = locals[8];
    RValue* temporary = locals[9];
    const RValue zero = RValue_Real(0);
    const RValue two = RValue_Real(2);
    frame.SetLine(2);
    *cx = Div(x, ObjVar(ObjectIndex_Shroud, var_grid_size, temporary));
    frame.SetLine(3);
    *cy = Div(y, ObjVar(ObjectIndex_Shroud, var_grid_size, temporary));
    frame.SetLine(4);
    *r = Div(ObjVar(ObjectIndex_Shroud, var_clear_grid_size, temporary), &two);
    frame.SetLine(5);
    RValueSubAssign(cx, r);
    frame.SetLine(6);
    RValueSubAssign(cy, r);
    frame.SetLine(7);
    ObjVar(ObjectIndex_Shroud, var_shroud_grid, fogGrid);
    CallDsGridWidth(self, other, w, fn_ds_grid_width, *fogGrid);
    frame.SetLine(8);
    CallDsGridHeight(self, other, h, fn_ds_grid_height, *fogGrid);
    frame.SetLine(9);
    for (*i = zero; Less(i, ObjVarInPlace(ObjectIndex_Shroud, var_clear_grid_size, temporary)); RValueAddAssignInt(i, 1)) {
        frame.SetLine(10);
        for (*j = zero; Less(j, ObjVarInPlace(ObjectIndex_Shroud, var_clear_grid_size, temporary)); RValueAddAssignInt(j, 1)) {
            frame.SetLine(11);
            RValueFree(v);
            DsGrid_GetCell(v, RValueToInt32(Var(self, var_shroud_clear_grid, temporary)), RValueToInt32(i), RValueToInt32(j));
            frame.SetLine(12);
            const int32_t fx = RValueToInt32(cx) + RValueToInt32(i);
            const int32_t fy = RValueToInt32(cy) + RValueToInt32(j);
            frame.SetLine(13);
            if (Equal(v, &zero) && fx >= 0 && fy >= 0 && fx < RValueToInt32(w) && fy < RValueToInt32(h))
                DsGrid_SetCell(RValueToInt32(ObjVarInPlace(ObjectIndex_Shroud, var_shroud_grid, fogGrid)), fx, fy, v);
        }
    }
    return result;
}
