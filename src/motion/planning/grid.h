// Motion-planning grids: a lattice of equal cells over part of the room, each free (0) or
// forbidden (-1), and the breadth-first search that plans a path of cell centres between two
// points. Grids live in a table by id (a new grid takes the first free slot) until destroyed or
// shut down. Invariant: outside a search every cell holds 0 or -1; the search's distances (1 and
// up) are swept back to 0 before it returns. Main thread only; searches never nest, as they share
// one queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CPath;
struct PathPoint;

constexpr int32_t GridCellFree = 0;
constexpr int32_t GridCellForbidden = -1;

// The first and last cell of a span of columns or rows; empty when first > last.
struct GridSpan {
    int32_t first;
    int32_t last;
};

class CGrid {
public:
    CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);

    bool Contains(int32_t h, int32_t v) const { return h >= 0 && h < hcells && v >= 0 && v < vcells; }
    // -1 for a cell outside the grid.
    int32_t GetCell(int32_t h, int32_t v) const { return Contains(h, v) ? cells[Index(h, v)] : GridCellForbidden; }
    // Nothing for a cell outside the grid.
    void SetCell(int32_t h, int32_t v, int32_t value);
    void SetAll(int32_t value);
    // Every cell from the column and row of one corner to those of the other (room coordinates,
    // divisions truncating towards zero), clipped to the grid.
    void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
    // The columns whose cells a room span from `low` to `high` reaches (float divisions
    // truncating towards zero), clipped to the grid; the rows likewise.
    GridSpan Columns(float low, float high) const;
    GridSpan Rows(float low, float high) const;
    // Plans a path from the start to the goal over free cells, orthogonal steps only unless
    // `allowDiagonal`, and a diagonal step only where both cells beside it are free. Writes a
    // straight open path: the exact start, the centres of the cells between, the exact goal, all
    // at speed 100. False, the path untouched, when there is none.
    bool FindPath(CPath& path, int32_t xStart, int32_t yStart, int32_t xGoal, int32_t yGoal, bool allowDiagonal);

    int32_t left;
    int32_t top;
    int32_t hcells;
    int32_t vcells;
    int32_t cellWidth;
    int32_t cellHeight;
    std::vector<int32_t> cells;  // column-major: cell (h, v) at v + h x vcells

private:
    size_t Index(int32_t h, int32_t v) const { return size_t(v) + size_t(h) * size_t(vcells); }
    // The cell index of a room point, or -1 outside the grid or in a forbidden cell.
    int64_t OpenCellAt(int32_t x, int32_t y) const;
    void Spread(size_t cell, bool allowDiagonal);
    void TraceBack(std::vector<PathPoint>& points, size_t startCell, size_t goalCell, bool allowDiagonal) const;
    void SweepDistances();
};

struct GridCounts {
    int32_t live;     // grids not destroyed
    int32_t highest;  // the highest live id, -1 without any
    int32_t length;   // slots in the table
};

// The cells a grid may hold at most, which keeps a script from asking for gigabytes.
constexpr int64_t MaxGridCells = int64_t(1) << 24;

// A new grid of free cells; its id. -1, with a script error, for a cell count or size below 1
// or more than MaxGridCells cells.
int32_t MPGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
void MPGrid_Destroy(int32_t id);
// Null for an id outside the table or a destroyed grid.
CGrid* MPGrid_Get(int32_t id);
GridCounts MPGrid_CountLive();
void MPGrid_FreeAll();
// Each cell as a filled rectangle, red when forbidden and green when free, under the draw alpha.
void MPGrid_Draw(const CGrid& grid);
