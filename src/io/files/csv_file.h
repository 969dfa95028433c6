// CSV files into new ds_grids of strings (stdlib/containers/ds_grid_csv.h reads the text). Main
// thread only.
#pragma once

#include <cstdint>

// The file from the save area, else from beside the game; the new grid's handle, or -1 when the
// file is missing, holds no row or would make too large a grid.
int32_t Csv_LoadToGrid(const char* name);
