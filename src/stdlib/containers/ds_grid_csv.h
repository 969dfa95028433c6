// CSV text into new ds_grids of strings: rows are the non-empty lines, cells split at commas
// outside quoted parts, with doubled quotes inside; the first row gives the column count. The
// text is outside input: a grid larger than a grid may be is refused. Main thread only.
#pragma once

#include "stdlib/containers/ds_grid.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The new grid's handle, or -1 when the text holds no row or would make too large a grid.
int32_t Csv_GridFromText(std::string_view text);
// Each row's cells into the grid's columns; cells past its width are dropped. False when the
// handle names no grid.
bool Csv_FillGrid(std::span<const std::string_view> rows, int32_t rowCount, int32_t grid);
// Stores a string of the text in the cell; nothing for a null grid or text or a cell outside.
void Grid_SetCellText(CDS_Grid* grid, int32_t column, int32_t row, const char* text);
