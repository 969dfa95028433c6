// The cell read and write of ds_grid_get and ds_grid_set, and of the grid accessors compiled code
// calls directly. Checked, they report an invalid handle as a script error and a cell outside the
// grid as a console warning; unchecked (vsl_release_mode), they skip the messages but still test
// the handle and the cell, so a script bug never reaches memory outside a grid.
#pragma once

#include "core/text/number_truncation.h"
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

// A number stored over a cell holding no reference is a copy of its words, as the general store
// would make it; any other store takes ApplyOp.
inline void DsGrid_SetCell(int32_t handle, int32_t x, int32_t y, const RValue* value)
{
    CDS_Grid* grid = DsGrid_Find(handle);
    if (grid != nullptr && grid->Contains(x, y)) {
        RValue* cell = grid->Cell(x, y);
        if (RValueKind(value) == ValueKind_Number && !IsReferenceKind(cell->kind)) [[likely]]
            return RValueCopyWords(cell, value);
        return grid->ApplyOp(DsGridOp_Set, cell, value);
    }
    DsGrid_WriteCell(handle, x, y, value, DsChecksEnabled);
}

// The grid a handle value names when it is a plain number naming a valid grid; null otherwise,
// and the caller then takes its general road, with its own conversion and reports.
inline CDS_Grid* DsGrid_OfPlainHandle(const RValue* handle)
{
    return RValueKind(handle) == ValueKind_Number ? DsGrid_Find(TruncateToInt32(handle->real)) : nullptr;
}
