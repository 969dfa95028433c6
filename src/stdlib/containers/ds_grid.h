// CDS_Grid: the two-dimensional array of values behind every ds_grid handle, with single-cell,
// rectangle and disk operations, overlap-safe copies between grids, a sort of rows by a column, a
// shuffle and resizing. Cell (x, y) is element x + y * width. A grid whose width or height is
// below 1 has no cells but keeps the sizes it was given, any int32 included; every loop of a grid
// is bounded by its cells, so such a grid costs nothing to walk whatever its other side. Region
// and disk walks visit columns in the outer loop and rows in the inner one, low to high, within
// the clipped bounds.
#pragma once

#include "stdlib/containers/ds_gc_proxy.h"
#include "stdlib/containers/ds_handles.h"

#include <cstdint>

enum DsGridOp : int32_t {
    DsGridOp_Set = 1,
    DsGridOp_Add = 2,
    DsGridOp_Multiply = 3,
};

// The most cells a grid may hold, as for tilemaps: script sizes past it are refused.
constexpr int64_t kDsGridMaxCells = int64_t{1} << 26;

class CDS_Grid {
public:
    CDS_Grid(int32_t width, int32_t height);
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    // Every cell becomes real 0. Sizes past kDsGridMaxCells are a script error and change nothing.
    bool SetSize(int32_t width, int32_t height);
    // As SetSize, keeping the cells both sizes share.
    bool Resize(int32_t width, int32_t height);
    void Assign(const CDS_Grid* source);
    void Clear(const RValue* value);
    // Signed comparisons: a side below 1 holds no cell, so no position is inside.
    bool Contains(int32_t x, int32_t y) const { return 0 <= x && x < width && 0 <= y && y < height; }
    bool HasCells() const { return width > 0 && height > 0; }
    // Only for a cell the grid contains: its index then fits 32 bits (kDsGridMaxCells), which
    // spares the widening of each coordinate.
    RValue* Cell(int32_t x, int32_t y) { return &cells[uint32_t(x) + uint32_t(y) * uint32_t(width)]; }
    // Applies a cell operation to a cell of this grid; stores run with the proxy as the owner.
    void ApplyOp(int32_t op, RValue* cell, const RValue* value);
    // Out-of-grid cells print the bounds warning naming the handle and change nothing.
    void CellOp(int32_t handle, int32_t op, int32_t x, int32_t y, const RValue* value);
    void RegionOp(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
    void DiskOp(int32_t op, double x, double y, double r, const RValue* value);
    void GridRegionOp(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      int32_t xpos, int32_t ypos);

    // The out value is untouched when the region or disk holds no cell.
    void GetMax(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void GetMin(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void GetDiskMax(RValue* out, double x, double y, double r);
    void GetDiskMin(RValue* out, double x, double y, double r);
    double GetMean(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    double GetDiskMean(double x, double y, double r) const;
    // Every cell read as a real argument, so a cell that is no number is the getter's type error.
    double GetSum(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    double GetDiskSum(double x, double y, double r) const;
    // The first equal cell in scan order: found, and its x and y (-1 when none).
    bool ValueFind(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value, int32_t* x, int32_t* y) const;
    bool ValueDiskFind(double cx, double cy, double r, const RValue* value, int32_t* x, int32_t* y) const;

    void Sort(int32_t column, int32_t direction);
    void Shuffle();

    char* Write() const;
    bool Read(const char* text, bool legacy);

    void MarkValues() const;

    RValue* cells = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    DS_GCProxy* proxy = nullptr;

private:
    int64_t CellCount() const { return HasCells() ? int64_t{width} * height : 0; }
    void ReleaseCells();
};

// The bounds of a disk's candidate cells, clipped to the grid in doubles before any conversion; an
// empty range for a NaN centre or radius.
struct DsGridSpan {
    int32_t first;
    int32_t last;
};
DsGridSpan DsGrid_DiskSpan(double centre, double radius, int32_t size);

int32_t DsGrid_Create(int32_t width, int32_t height);
inline CDS_Grid* DsGrid_Find(int32_t handle) { return static_cast<CDS_Grid*>(DsTable_Find(DsKind_Grid, handle)); }
bool DsGrid_Destroy(int32_t handle);
