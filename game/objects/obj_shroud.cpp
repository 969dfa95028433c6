// The fog of war: a grid of 16-pixel cells over the room, 1 where never seen, 0.5 where seen
// before, 0 where in view this step. The player clears its disc at the end of each step; the
// begin step fades the last step's view back to seen; the GUI pass draws the cells the camera of
// view 0 sees as black squares as dark as their value.
#include "game/objects/objects.h"

#include "core/values/value_operators.h"
#include "game/grid_calls.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"
#include "shell/events/event_dispatch.h"
#include "stdlib/containers/ds_grid.h"
#include "stdlib/containers/ds_grid_access.h"

namespace {

constexpr int32_t CellSide = 16;
constexpr int32_t StencilSide = 15;
constexpr double Black = 0;
constexpr int32_t GridType = 5;  // ds_type_grid

// view_camera[0]: the builtin's getter with the view index.
RValue* ViewCamera0(KWObjectBase* self, RValue* out)
{
    RValueFree(out);
    Variable_GetBuiltinDirect(static_cast<CInstance*>(self), var_view_camera.id, 0, out);
    return out;
}

// The cells a view side spans: one more than its whole cells, two when it ends inside a cell.
RValue CellsSpanned(const RValue* side, const RValue* cell)
{
    RValue rest = *side;
    RValueModAssign(&rest, cell);
    const RValue zero = RValue_Real(0);
    RValue cells = Div(side, cell);
    const RValue extra = RValue_Real(Equal(&rest, &zero) ? 1 : 2);
    RValueAddAssign(&cells, &extra);
    return cells;
}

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
// 5 var extra_w = 1;
// 6 var extra_h = 1;
// 7 var w = camera_get_view_width(view_camera[0]);
// 8 var h = camera_get_view_height(view_camera[0]);
// 9 if (w mod grid_size != 0) extra_w = 2;
// 10 if (h mod grid_size != 0) extra_h = 2;
// 11 cam_cell_width = w div grid_size + extra_w;
// 12 cam_cell_height = h div grid_size + extra_h;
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
    CallB(self, other, b, fn_ds_grid_clear, VarValue(self, var_shroud_grid), RValue_Real(1));
    frame.SetLine(4);
    SetVar(self, var_clear_grid_size, RValue_Real(StencilSide));
    frame.SetLine(7);
    const RValue w = *CallB(self, other, a, fn_camera_get_view_width, *ViewCamera0(self, b));
    frame.SetLine(8);
    const RValue h = *CallB(self, other, a, fn_camera_get_view_height, *ViewCamera0(self, b));
    frame.SetLine(9);
    const RValue viewColumns = CellsSpanned(&w, Var(self, var_grid_size, b));
    frame.SetLine(10);
    const RValue viewRows = CellsSpanned(&h, Var(self, var_grid_size, b));
    frame.SetLine(11);
    SetVar(self, var_cam_cell_width, viewColumns);
    frame.SetLine(12);
    SetVar(self, var_cam_cell_height, viewRows);
    return result;
}

// 1 ds_grid_destroy(shroud_grid);
RValue* vsl_Object_obj_shroud_Destroy_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_shroud_Destroy_0", self);
    CompiledLocals<2> locals;
    frame.SetLine(1);
    CallB(self, other, locals[1], fn_ds_grid_destroy, VarValue(self, var_shroud_grid));
    return result;
}

// A room's end runs no destroy event, so without this every room entered would keep its grid; a
// destroy that freed the grid already leaves nothing for this to free.
// 1 if (ds_exists(shroud_grid, ds_type_grid)) ds_grid_destroy(shroud_grid);
RValue* vsl_Object_obj_shroud_CleanUp_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_shroud_CleanUp_0", self);
    CompiledLocals<2> locals;
    RValue* a = locals[0];
    RValue* grid = locals[1];
    frame.SetLine(1);
    Var(self, var_shroud_grid, grid);
    if (RValueToBool(CallB(self, other, a, fn_ds_exists, *grid, RValue_Real(GridType)))) CallB(self, other, a, fn_ds_grid_destroy, *grid);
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
    CompiledLocals<3> locals;
    RValue* grid = locals[0];
    RValue* size = locals[1];
    RValue* cell = locals[2];
    // Constants known to the compiler: the test of each cell against zero then loads neither word.
    static constexpr RValue zero = RValue_Real(0);
    static constexpr RValue seen = RValue_Real(0.5);
    // The counters hold nothing but numbers (0, stepped by 1), so they need no release and live
    // outside the locals: no call is handed their address, so the compiler knows their kind on
    // every pass and tests it on none.
    RValue column = zero, row = zero;
    RValue* i = &column;
    RValue* j = &row;
    frame.SetLine(1);
    if (!RValueToBool(Var(self, var_continuous_fog, cell))) return result;
    frame.SetLine(2);
    for (*i = zero; LessThanDsGridWidth(i, self, other, size, fn_ds_grid_width, *ObjVarInPlace(ObjectIndex_Shroud, var_shroud_grid, grid));
         RValueAddAssignInt(i, 1)) {
        frame.SetLine(3);
        for (*j = zero; LessThanDsGridHeight(j, self, other, size, fn_ds_grid_height, *ObjVarInPlace(ObjectIndex_Shroud, var_shroud_grid, grid));
             RValueAddAssignInt(j, 1)) {
            frame.SetLine(4);
            const int32_t fog = RValueToInt32(ObjVarInPlace(ObjectIndex_Shroud, var_shroud_grid, grid));
            if (Equal(DsGrid_CellInPlace(cell, fog, RValueToInt32(i), RValueToInt32(j)), &zero))
                DsGrid_SetCell(RValueToInt32(ObjVarInPlace(ObjectIndex_Shroud, var_shroud_grid, grid)), RValueToInt32(i), RValueToInt32(j), &seen);
        }
    }
    return result;
}

// 1  if (fog_on) {
// 2      var cam_x = camera_get_view_x(view_camera[0]);
// 3      var cam_y = camera_get_view_y(view_camera[0]);
// 4      var cell_x = cam_x div grid_size;
// 5      var cell_y = cam_y div grid_size;
// 6      var off_x = cell_x * grid_size - cam_x;
// 7      var off_y = cell_y * grid_size - cam_y;
// 8      draw_set_colour(c_black);
// 9      var columns = ds_grid_width(shroud_grid) - cell_x;
// 10     if (cam_cell_width < columns) columns = cam_cell_width;
// 11     var rows = ds_grid_height(shroud_grid) - cell_y;
// 12     if (cam_cell_height < rows) rows = cam_cell_height;
// 13     for (var i = 0; i < columns; i++) {
// 14         for (var j = 0; j < rows; j++) {
// 15             var a = shroud_grid[# cell_x + i, cell_y + j];
// 16             if (a > 0) {
// 17                 draw_set_alpha(a);
// 18                 var x1 = i * grid_size + off_x;
// 19                 var y1 = j * grid_size + off_y;
// 20                 draw_rectangle(x1, y1, x1 + grid_size - 1, y1 + grid_size - 1, false);
// 21             }
// 22         }
// 23     }
// 24     draw_set_alpha(1);
// 25 }
RValue* vsl_Object_obj_shroud_Draw_64(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_shroud_Draw_64", self);
    CompiledLocals<6> locals;
    RValue* a = locals[0];
    RValue* b = locals[1];
    RValue* i = locals[2];
    RValue* j = locals[3];
    RValue* cell = locals[4];
    RValue* scratch = locals[5];
    frame.SetLine(1);
    if (!RValueToBool(Var(self, var_fog_on, a))) return result;
    frame.SetLine(2);
    const RValue camX = *CallB(self, other, a, fn_camera_get_view_x, *ViewCamera0(self, b));
    frame.SetLine(3);
    const RValue camY = *CallB(self, other, a, fn_camera_get_view_y, *ViewCamera0(self, b));
    frame.SetLine(4);
    const RValue cellX = Div(&camX, Var(self, var_grid_size, b));
    frame.SetLine(5);
    const RValue cellY = Div(&camY, Var(self, var_grid_size, b));
    frame.SetLine(6);
    RValue offX = cellX;
    RValueSubAssign(RValueMulAssign(&offX, Var(self, var_grid_size, b)), &camX);
    frame.SetLine(7);
    RValue offY = cellY;
    RValueSubAssign(RValueMulAssign(&offY, Var(self, var_grid_size, b)), &camY);
    frame.SetLine(8);
    CallB(self, other, a, fn_draw_set_colour, RValue_Real(Black));
    const RValue zero = RValue_Real(0);
    const RValue one = RValue_Real(1);
    // The view's cells past the room's right or bottom edge lie outside the window when the camera
    // touches that edge: the walk stops at the grid's last column and row instead of reading past them.
    frame.SetLine(9);
    RValue columns = *CallDsGridWidth(self, other, a, fn_ds_grid_width, VarValue(self, var_shroud_grid));
    RValueSubAssign(&columns, &cellX);
    frame.SetLine(10);
    if (Less(Var(self, var_cam_cell_width, a), &columns)) columns = *a;
    frame.SetLine(11);
    RValue rows = *CallDsGridHeight(self, other, a, fn_ds_grid_height, VarValue(self, var_shroud_grid));
    RValueSubAssign(&rows, &cellY);
    frame.SetLine(12);
    if (Less(Var(self, var_cam_cell_height, a), &rows)) rows = *a;
    frame.SetLine(13);
    for (*i = zero; Less(i, &columns); RValueAddAssignInt(i, 1)) {
        frame.SetLine(14);
        for (*j = zero; Less(j, &rows); RValueAddAssignInt(j, 1)) {
            frame.SetLine(15);
            RValue column = cellX;
            RValue row = cellY;
            RValueAddAssign(&column, i);
            RValueAddAssign(&row, j);
            RValueFree(cell);
            DsGrid_GetCell(cell, RValueToInt32(Var(self, var_shroud_grid, a)), RValueToInt32(&column), RValueToInt32(&row));
            frame.SetLine(16);
            if (!Greater(cell, &zero)) continue;
            frame.SetLine(17);
            CallB(self, other, a, fn_draw_set_alpha, *cell);
            frame.SetLine(18);
            RValue x1 = *i;
            RValueAddAssign(RValueMulAssign(&x1, Var(self, var_grid_size, b)), &offX);
            frame.SetLine(19);
            RValue y1 = *j;
            RValueAddAssign(RValueMulAssign(&y1, Var(self, var_grid_size, b)), &offY);
            frame.SetLine(20);
            RValue x2 = x1;
            RValueSubAssign(RValueAddAssign(&x2, Var(self, var_grid_size, b)), &one);
            RValue y2 = y1;
            RValueSubAssign(RValueAddAssign(&y2, Var(self, var_grid_size, b)), &one);
            CallB(self, other, scratch, fn_draw_rectangle, x1, y1, x2, y2, Bool(false));
        }
    }
    frame.SetLine(24);
    CallB(self, other, a, fn_draw_set_alpha, one);
    return result;
}
