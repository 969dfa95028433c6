// The cell read and write of ds_grid_get and ds_grid_set, and of the grid accessors compiled code
// calls directly. Checked, they report an invalid handle as a script error and a cell outside the
// grid as a console warning; unchecked (vsl_release_mode), they skip the messages but still test
// the handle and the cell, so a script bug never reaches memory outside a grid.
#pragma once

#include "core/values/value.h"
#include "core/values/value_copy.h"
#include "stdlib/containers/ds_grid.h"
#include "stdlib/containers/ds_handles.h"

#include <cstdint>

// The result becomes a copy of the cell, or undefined.
void DsGrid_ReadCell(RValue* result, int32_t handle, int32_t x, int32_t y, bool checked);
// The cell becomes a copy of the value; nothing changes for an invalid handle or cell.
void DsGrid_WriteCell(int32_t handle, int32_t x, int32_t y, const RValue* value, bool checked);

// The accessors compiled code calls directly: checked or unchecked as DsChecksEnabled says. A
// cell of a valid grid is read and written inline, because game code does so in its loops; every
// other case takes the general road above; a cell and a result that hold no reference are copied
// word by word.
inline void DsGrid_GetCell(RValue* result, int32_t handle, int32_t x, int32_t y)
{
    CDS_Grid* grid = DsGrid_Find(handle);
    if (grid != nullptr && grid->Contains(x, y)) {
        const RValue* cell = grid->Cell(x, y);
        if (IsReferenceKind(cell->kind) || IsReferenceKind(result->kind)) [[unlikely]]
            RValueAssign(result, cell);
        else
            RValueCopyWords(result, cell);
        return;
    }
    DsGrid_ReadCell(result, handle, x, y, DsChecksEnabled);
}

// DsGrid_GetCell for a read used on the spot: a cell of a valid grid is answered where it lies,
// with no copy, and any other read is made into `scratch`, which then answers. The pointer is good
// until the grid next changes.
inline const RValue* DsGrid_CellInPlace(RValue* scratch, int32_t handle, int32_t x, int32_t y)
{
    CDS_Grid* grid = DsGrid_Find(handle);
    if (grid != nullptr && grid->Contains(x, y)) return grid->Cell(x, y);
    DsGrid_ReadCell(scratch, handle, x, y, DsChecksEnabled);
    return scratch;
}

inline void DsGrid_SetCell(int32_t handle, int32_t x, int32_t y, const RValue* value)
{
    CDS_Grid* grid = DsGrid_Find(handle);
    if (grid != nullptr && grid->Contains(x, y)) return grid->ApplyOp(DsGridOp_Set, grid->Cell(x, y), value);
    DsGrid_WriteCell(handle, x, y, value, DsChecksEnabled);
}
