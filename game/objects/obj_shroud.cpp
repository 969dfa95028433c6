// The fog of war: a grid of 16-pixel cells over the room, 1 where never seen, 0.5 where seen
// before, 0 where in view this step. The player clears its disc at the end of each step; the
// begin step fades the last step's view back to seen.
#include "game/objects/objects.h"

#include "core/values/value_operators.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"
#include "shell/events/event_dispatch.h"
#include "stdlib/containers/ds_grid.h"
#include "stdlib/containers/ds_grid_access.h"

namespace {

constexpr int32_t CellSide = 16;
constexpr int32_t StencilSide = 15;

}  // namespace

// 1 event_inherited();
// 2 fog_on = true;
// 3 continuous_fog = true;
RValue* vsl_Object_obj_shroud_PreCreate_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_shroud_PreCreate_0", self);
    frame.SetLine(1);
    Event_PerformInherited(self, other);
    frame.SetLine(2);
    SetVar(self, var_fog_on, Bool(true));
    frame.SetLine(3);
    SetVar(self, var_continuous_fog, Bool(true));
    return result;
}

// 1 grid_size = 16;
// 2 shroud_grid = ds_grid_create(room_width div grid_size, room_height div grid_size);
// 3 ds_grid_clear(shroud_grid, 1);
// 4 clear_grid_size = 15;
RValue* vsl_Object_obj_shroud_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_shroud_Create_0", self);
    CompiledLocals<2> locals;
    RValue* a = locals[0];
    RValue* b = locals[1];
    frame.SetLine(1);
    SetVar(self, var_grid_size, RValue_Real(CellSide));
    frame.SetLine(2);
    const RValue columns = Div(RoomVar(self, var_room_width, a), Var(self, var_grid_size, b));
    const RValue rows = Div(RoomVar(self, var_room_height, a), Var(self, var_grid_size, b));
    SetVar(self, var_shroud_grid, RValue_Real(DsGrid_Create(RValueToInt32(&columns), RValueToInt32(&rows))));
    frame.SetLine(3);
    CallB(self, other, b, fn_ds_grid_clear, *Var(self, var_shroud_grid, a), RValue_Real(1));
    frame.SetLine(4);
    SetVar(self, var_clear_grid_size, RValue_Real(StencilSide));
    return result;
}

// 1 ds_grid_destroy(shroud_grid);
RValue* vsl_Object_obj_shroud_Destroy_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_shroud_Destroy_0", self);
    CompiledLocals<2> locals;
    frame.SetLine(1);
    CallB(self, other, locals[1], fn_ds_grid_destroy, *Var(self, var_shroud_grid, locals[0]));
    return result;
}

// 1 if (continuous_fog) {
// 2     for (var i = 0; i < ds_grid_width(obj_shroud.shroud_grid); i++) {
// 3         for (var j = 0; j < ds_grid_height(obj_shroud.shroud_grid); j++) {
// 4             if (obj_shroud.shroud_grid[# i, j] == 0) obj_shroud.shroud_grid[# i, j] = 0.5;
// 5         }
// 6     }
// 7 }
RValue* vsl_Object_obj_shroud_Step_1(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_shroud_Step_1", self);
    CompiledLocals<5> locals;
    RValue* i = locals[0];
    RValue* j = locals[1];
    RValue* grid = locals[2];
    RValue* size = locals[3];
    RValue* cell = locals[4];
    const RValue zero = RValue_Real(0);
    const RValue seen = RValue_Real(0.5);
    frame.SetLine(1);
    if (!RValueToBool(Var(self, var_continuous_fog, cell))) return result;
    frame.SetLine(2);
    for (*i = zero; Less(i, CallB(self, other, size, fn_ds_grid_width, *ObjVar(ObjectIndex_Shroud, var_shroud_grid, grid)));
         RValueAddAssignInt(i, 1)) {
        frame.SetLine(3);
        for (*j = zero; Less(j, CallB(self, other, size, fn_ds_grid_height, *ObjVar(ObjectIndex_Shroud, var_shroud_grid, grid)));
             RValueAddAssignInt(j, 1)) {
            frame.SetLine(4);
            RValueFree(cell);
            DsGrid_GetCell(cell, RValueToInt32(ObjVar(ObjectIndex_Shroud, var_shroud_grid, grid)), RValueToInt32(i), RValueToInt32(j));
            if (Equal(cell, &zero))
                DsGrid_SetCell(RValueToInt32(ObjVar(ObjectIndex_Shroud, var_shroud_grid, grid)), RValueToInt32(i), RValueToInt32(j), &seen);
        }
    }
    return result;
}
