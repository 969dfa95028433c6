// A ds_grid's cells as texts, for tests that read the grids CSV text makes.
#pragma once

#include "core/text/shared_text.h"
#include "stdlib/containers/ds_grid.h"
#include "stdlib/containers/ds_handles.h"

#include <string>
#include <vector>

using Rows = std::vector<std::vector<std::string>>;

// The grid's cells row by row; "<0>" for a cell that still holds the grid's default.
inline Rows GridOf(int32_t handle)
{
    DsMutexLock lock;
    CDS_Grid* grid = DsGrid_Find(handle);
    Rows rows;
    if (grid == nullptr) return rows;
    for (int32_t y = 0; y < grid->height; ++y) {
        rows.emplace_back();
        for (int32_t x = 0; x < grid->width; ++x) {
            const RValue* cell = grid->Cell(x, y);
            rows.back().push_back(RValueKind(cell) == ValueKind_String ? RValueStringText(cell) : "<0>");
        }
    }
    return rows;
}
