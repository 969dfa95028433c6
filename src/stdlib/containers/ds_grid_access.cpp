/*
 * Reads or writes one grid cell named by handle and position. Both functions look up the handle
 * through ValidGrid, then test the position, and only then form a cell pointer.
 */
#include "stdlib/containers/ds_grid_access.h"

#include "core/consoles/console.h"
#include "core/values/value_copy.h"
#include "stdlib/containers/ds_grid.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_storage.h"

namespace {

CDS_Grid* ValidGrid(int32_t handle, bool checked)
{
    CDS_Grid* grid = DsGrid_Find(handle);
    // Null is returned even after the report, so callers test it themselves.
    if (grid == nullptr && checked) Ds_ReportInvalidHandle();
    return grid;
}

}  // namespace

void DsGrid_ReadCell(RValue* result, int32_t handle, int32_t x, int32_t y, bool checked)
{
    CDS_Grid* grid = ValidGrid(handle, checked);
    const RValue undefined = DsUndefined();
    if (grid == nullptr) {
        RValueAssign(result, &undefined);
        return;
    }
    // In a 4 by 3 grid, (3,2) is the last cell, index 3 + 2 * 4 = 11, and x = 4 fails.
    if (!grid->Contains(x, y)) {
        if (checked)
            DebugConsolePrintf("Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n", handle, x, y,
                               grid->width, grid->height);
        RValueAssign(result, &undefined);
        return;
    }
    RValueAssign(result, grid->Cell(x, y));
}

void DsGrid_WriteCell(int32_t handle, int32_t x, int32_t y, const RValue* value, bool checked)
{
    CDS_Grid* grid = ValidGrid(handle, checked);
    if (grid == nullptr) return;
    if (!grid->Contains(x, y)) {
        if (checked)
            DebugConsolePrintf("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", handle, x, y,
                               grid->width, grid->height);
        return;
    }
    // Set skips ApplyOp's add and multiply branches and reaches its proxy step, where a refused
    // store leaves the cell unchanged.
    grid->ApplyOp(DsGridOp_Set, grid->Cell(x, y), value);
}
