// The mp_grid builtins: grids made, destroyed, marked by cell, rectangle or instance, searched
// for paths, drawn and copied into a ds_grid. An id that names no grid does nothing.
#include "shell/game_builtins/game_builtin_support.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "motion/paths/path_table.h"
#include "motion/planning/grid.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"
#include "stdlib/containers/ds_grid.h"

namespace {

// Whether the instance is shaped by its own sprite's per-pixel mask.
bool HasPreciseSpriteShape(const CInstance& instance)
{
    // An instance with a mask index of its own is not shaped by its sprite, so the sprite's
    // precise flag does not count for it.
    if (instance.maskIndex >= 0) return false;
    const CSprite* sprite = Sprite_GetByIndex(instance.spriteIndex);
    return sprite != nullptr && sprite->precise;
}

// Forbids the cells the instance's box reaches, or (with `precise`, or for a sprite-shaped
// precise instance) those its shape touches.
void MPGrid_AddInstance(CGrid& grid, CInstance& instance, bool precise)
{
    // The box may be stale after a move or a change of sprite, so it is recomputed before its
    // edges are read.
    RefreshBox(&instance);
    // Without pixel-rounded boxes each edge moves inward by a hair, so a box that merely touches a
    // cell line does not claim the cell beyond: a right edge at 64 becomes 63.9999, short of a
    // cell that starts at 64.
    const float margin = Instance_PixelRoundedBoxes() ? 0.0f : 0.0001f;
    const SpriteBox box = instance.Box();
    const GridSpan columns = grid.Columns(box.left + margin, box.right - margin);
    const GridSpan rows = grid.Rows(box.top + margin, box.bottom - margin);
    // The cheap way, marking each cell under the box, is used only when neither the caller nor the
    // sprite asks for precision.
    const bool wholeBox = !precise && !HasPreciseSpriteShape(instance);
    // Both ends of a span are included, and a span whose last lies below its first marks nothing.
    for (int32_t h = columns.first; h <= columns.last; ++h) {
        for (int32_t v = rows.first; v <= rows.last; ++v) {
            if (wholeBox) {
                grid.SetCell(h, v, GridCellForbidden);
                continue;
            }
            // A cell that is already forbidden cannot change here, so the costlier shape test is
            // skipped.
            if (grid.GetCell(h, v) == GridCellForbidden) continue;
            // Room coordinates of the cell's top left corner. With left 0 and cells 32 wide,
            // column 2 starts at x 64, and the test below covers 64 to 95, the last pixel of the
            // cell.
            const float x = float(grid.left) + float(h) * float(grid.cellWidth);
            const float y = float(grid.top) + float(v) * float(grid.cellHeight);
            if (instance.CollideRectangle(x, y, x + float(grid.cellWidth) - 1, y + float(grid.cellHeight) - 1, true))
                grid.SetCell(h, v, GridCellForbidden);
        }
    }
}

void F_MpGridCreate(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(MPGrid_Create(ArgInt32(args, 0), ArgInt32(args, 1), ArgInt32(args, 2), ArgInt32(args, 3),
                                       ArgInt32(args, 4), ArgInt32(args, 5)));
}

void F_MpGridDestroy(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { MPGrid_Destroy(ArgInt32(args, 0)); }

void F_MpGridClearAll(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CGrid* grid = MPGrid_Get(ArgInt32(args, 0))) grid->SetAll(GridCellFree);
}

// Shared by the clear and add builtins, which differ only in the value they write. Arguments 1 and
// 2 are the column and the row.
void SetCell(const RValue* args, int32_t value)
{
    if (CGrid* grid = MPGrid_Get(ArgInt32(args, 0))) grid->SetCell(ArgInt32(args, 1), ArgInt32(args, 2), value);
}

// Arguments 1 to 4 are handed on as given, in cells rather than room coordinates.
void SetRectangle(const RValue* args, int32_t value)
{
    if (CGrid* grid = MPGrid_Get(ArgInt32(args, 0)))
        grid->SetRectangle(ArgInt32(args, 1), ArgInt32(args, 2), ArgInt32(args, 3), ArgInt32(args, 4), value);
}

void F_MpGridClearCell(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { SetCell(args, GridCellFree); }

void F_MpGridClearRectangle(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { SetRectangle(args, GridCellFree); }

void F_MpGridAddCell(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { SetCell(args, GridCellForbidden); }

void F_MpGridAddRectangle(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    SetRectangle(args, GridCellForbidden);
}

void F_MpGridAddInstances(RValue&, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    CGrid* grid = MPGrid_Get(ArgInt32(args, 0));
    const int32_t target = ArgInt32(args, 1);
    const bool precise = ArgBool(args, 2);
    // Tested before the iteration starts, because the loop dereferences the grid for each
    // instance.
    if (grid == nullptr) return;
    InstanceIterator it;
    InstanceIterator::Init(it, target, self, other, false);
    for (KWObjectBase* each; (each = InstanceIterator::Next(it)) != nullptr; InstanceIterator::Advance(it)) {
        CInstance* instance = AsInstance(each);
        // The iteration may yield objects that are not instances, and instances that are inactive;
        // neither marks cells.
        if (instance != nullptr && IsLive(instance)) MPGrid_AddInstance(*grid, *instance, precise);
    }
}

void F_MpGridGetCell(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CGrid* grid = MPGrid_Get(ArgInt32(args, 0));
    // A missing grid reads as forbidden, so a script that tests cells sees them as blocked.
    result = RValue_Real(grid != nullptr ? grid->GetCell(ArgInt32(args, 1), ArgInt32(args, 2)) : GridCellForbidden);
}

void F_MpGridPath(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Set first so that each early return below reports that no path was found.
    result = RValue_Real(0);
    CGrid* grid = MPGrid_Get(ArgInt32(args, 0));
    if (grid == nullptr) return;
    CPath* path = Path_Get(ArgInt32(args, 1));
    // Unlike a missing grid, which quietly gives 0, a missing path is reported as a script error.
    if (path == nullptr) {
        ScriptError("Trying to assign to a non-existing path.");
        return;
    }
    // The four coordinates are the start and the goal in room space; the last argument allows
    // diagonal steps. The result goes into the existing path object, not a new one.
    const bool found = grid->FindPath(*path, ArgInt32(args, 2), ArgInt32(args, 3), ArgInt32(args, 4), ArgInt32(args, 5),
                                      ArgBool(args, 6));
    result = RValue_Real(found ? 1 : 0);
}

void F_MpGridDraw(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (const CGrid* grid = MPGrid_Get(ArgInt32(args, 0))) MPGrid_Draw(*grid);
}

void F_MpGridToDsGrid(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CGrid* grid = MPGrid_Get(ArgInt32(args, 0));
    CDS_Grid* target = DsGrid_Find(ArgInt32(args, 1));
    // Both ids are looked up before the test, so one message covers either of them missing.
    if (grid == nullptr || target == nullptr) {
        ScriptError("Invalid source or destination grid");
        return;
    }
    // The sizes must be equal because the copy below uses the same x and y in both grids; a
    // smaller target would be indexed outside its cells.
    if (target->width != grid->hcells || target->height != grid->vcells) {
        ScriptError("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
        return;
    }
    for (int32_t x = 0; x < grid->hcells; ++x) {
        for (int32_t y = 0; y < grid->vcells; ++y) {
            // Cells arrive in the ds_grid as reals holding the same numbers that mp_grid_get_cell
            // returns.
            const RValue value = RValue_Real(grid->GetCell(x, y));
            target->ApplyOp(DsGridOp_Set, target->Cell(x, y), &value);
        }
    }
}

}  // namespace

// The number after each handler is its argument count, and the handlers index args up to that
// count, so both have to change together.
void GridBuiltins_Register()
{
    Builtin_Register("mp_grid_create", F_MpGridCreate, 6);
    Builtin_Register("mp_grid_destroy", F_MpGridDestroy, 1);
    Builtin_Register("mp_grid_clear_all", F_MpGridClearAll, 1);
    Builtin_Register("mp_grid_clear_cell", F_MpGridClearCell, 3);
    Builtin_Register("mp_grid_clear_rectangle", F_MpGridClearRectangle, 5);
    Builtin_Register("mp_grid_add_cell", F_MpGridAddCell, 3);
    Builtin_Register("mp_grid_add_rectangle", F_MpGridAddRectangle, 5);
    Builtin_Register("mp_grid_add_instances", F_MpGridAddInstances, 3);
    Builtin_Register("mp_grid_get_cell", F_MpGridGetCell, 3);
    Builtin_Register("mp_grid_path", F_MpGridPath, 7);
    Builtin_Register("mp_grid_draw", F_MpGridDraw, 1);
    Builtin_Register("mp_grid_to_ds_grid", F_MpGridToDsGrid, 2);
}
