#include "stdlib/containers/ds_grid.h"

#include "core/builtins/builtin_arguments.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/gc/garbage_collector.h"
#include "core/memory/memory_manager.h"
#include "core/runtime/random.h"
#include "core/text/shared_text.h"
#include "core/text/text_routines.h"
#include "core/values/value_compare.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_shuffle.h"
#include "stdlib/containers/ds_sort.h"
#include "stdlib/containers/ds_storage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace {

struct Region {
    DsGridSpan columns;
    DsGridSpan rows;
};

constexpr DsGridSpan kNoSpan{0, -1};

// The span is empty unless the grid holds cells, so a side of no cells (-2^31 included) walks
// nothing and a region's cost is bounded by the cells it covers.
Region ClipRegion(const CDS_Grid& grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!grid.HasCells()) return {kNoSpan, kNoSpan};
    const auto clip = [](int32_t a, int32_t b, int32_t size) {
        return DsGridSpan{std::max(std::min(a, b), 0), std::min(std::max(a, b), size - 1)};
    };
    return {clip(x1, x2, grid.width), clip(y1, y2, grid.height)};
}

bool IsEmpty(const Region& region)
{
    return region.columns.first > region.columns.last || region.rows.first > region.rows.last;
}

bool WithinCap(int32_t width, int32_t height)
{
    if (width < 1 || height < 1 || int64_t{width} * height <= kDsGridMaxCells) return true;
    ScriptError("Grid size [%d,%d] is larger than %lld cells", width, height, static_cast<long long>(kDsGridMaxCells));
    return false;
}

RValue* NewCells(int32_t width, int32_t height)
{
    if (width < 1 || height < 1) return nullptr;
    return static_cast<RValue*>(MM_Alloc(sizeof(RValue) * static_cast<uint64_t>(int64_t{width} * height), true));
}

bool IsText(const RValue* value) { return value->kind == ValueKind_String; }
bool IsReal(const RValue* value) { return value->kind == ValueKind_Number; }

const char* TextOrEmpty(const RValue* value)
{
    const char* text = RValueStringText(value);
    return text != nullptr ? text : "";
}

uint64_t TextBytes(const RValue* value) { return value->text != nullptr ? SharedText_TextLength(value->text) : 0; }

}  // namespace

DsGridSpan DsGrid_DiskSpan(double centre, double radius, int32_t size)
{
    const double low = std::max(std::floor(centre - radius), 0.0);
    const double high = std::min(std::ceil(centre + radius), size - 1.0);
    if (std::isnan(low) || std::isnan(high) || low > high) return {0, -1};
    return {static_cast<int32_t>(low), static_cast<int32_t>(high)};
}

CDS_Grid::CDS_Grid(int32_t w, int32_t h) { SetSize(w, h); }

CDS_Grid::~CDS_Grid()
{
    ReleaseCells();
    MemoryManager_Free(cells);
    cells = nullptr;
    width = height = 0;
    DsProxy_Detach(&proxy);
}

void CDS_Grid::ReleaseCells()
{
    for (int64_t i = 0; i < CellCount(); ++i) RValueFree(&cells[i]);
}

bool CDS_Grid::SetSize(int32_t w, int32_t h)
{
    if (!WithinCap(w, h)) return false;
    ReleaseCells();
    MemoryManager_Free(cells);
    cells = NewCells(w, h);
    const bool made = cells != nullptr || w < 1 || h < 1;
    width = made ? w : 0;
    height = made ? h : 0;
    return made;
}

bool CDS_Grid::Resize(int32_t w, int32_t h)
{
    if (!WithinCap(w, h)) return false;
    RValue* resized = NewCells(w, h);
    if (resized == nullptr && w > 0 && h > 0) return false;
    for (int32_t y = 0; y < height && HasCells(); ++y) {
        for (int32_t x = 0; x < width; ++x) {
            RValue* old = Cell(x, y);
            if (x < w && y < h) resized[x + int64_t{y} * w] = *old;
            else RValueFree(old);
        }
    }
    MemoryManager_Free(cells);
    cells = resized;
    width = w;
    height = h;
    return true;
}

void CDS_Grid::Assign(const CDS_Grid* source)
{
    if (source == this || !SetSize(source->width, source->height)) return;
    DsProxy_Inherit(&proxy, DsKind_Grid, this, source->proxy);
    GcOwnerScope owner(proxy);
    for (int64_t i = 0; i < CellCount(); ++i) RValueAssign(&cells[i], &source->cells[i]);
}

// A fill in memory order: the proxy is made, and the collector told of its owner, once for all.
void CDS_Grid::Clear(const RValue* value)
{
    if (!DsProxy_Prepare(&proxy, DsKind_Grid, this, value)) return;
    GcOwnerScope owner(proxy);
    for (int64_t i = 0; i < CellCount(); ++i) RValueAssign(&cells[i], value);
}

// Concatenation goes through TextConcat, which refuses a text no script string can hold; the cell
// then keeps its text.
void CDS_Grid::ApplyOp(int32_t op, RValue* cell, const RValue* value)
{
    const bool texts = IsText(cell) || IsText(value);
    if (op == DsGridOp_Add && IsText(cell) && IsText(value)) {
        char* joined = TextConcat(TextOrEmpty(cell), TextOrEmpty(value));
        if (joined != nullptr) RValueSetStringOwned(cell, joined, std::strlen(joined));
        return;
    }
    const bool objects = RValueKind(cell) == ValueKind_Object || RValueKind(value) == ValueKind_Object;
    if (op == DsGridOp_Add && !texts && !objects) {
        const double sum = RValueToReal(cell) + RValueToReal(value);
        RValueFree(cell);
        *cell = RValue_Real(sum);
        return;
    }
    if (op == DsGridOp_Multiply) {
        if (texts) return;
        const double product = RValueToReal(cell) * RValueToReal(value);
        RValueFree(cell);
        *cell = RValue_Real(product);
        return;
    }
    if (DsProxy_Prepare(&proxy, DsKind_Grid, this, value)) DsProxy_Store(proxy, cell, value);
}

void CDS_Grid::CellOp(int32_t handle, int32_t op, int32_t x, int32_t y, const RValue* value)
{
    if (!Contains(x, y)) {
        DebugConsolePrintf("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", handle, x, y, width, height);
        return;
    }
    ApplyOp(op, Cell(x, y), value);
}

namespace {

// A walk down a column of a wide grid reads a page a cell; the cell some rows ahead is fetched
// while the walk is still above it.
constexpr int32_t kRowsAhead = 16;

void FetchAhead(const CDS_Grid& grid, int32_t x, int32_t y, int32_t last)
{
    if (y + kRowsAhead <= last) __builtin_prefetch(&grid.cells[x + int64_t{y + kRowsAhead} * grid.width]);
}

// The order a walk visits its cells in. Columns outer, rows inner, for the reads whose result
// depends on it (the best of equal cells, a sum's rounding). Rows outer, in memory order, for the
// walks whose result is the same in any order (each cell changed on its own, a first match chosen
// by its place): a walk down a column of a wide grid touches a page a cell.
enum class WalkOrder { ColumnsOuter, RowsOuter };

// The cells of the spans that `within` takes, in the order.
template <WalkOrder order, typename Within, typename Visit>
void WalkSpans(const CDS_Grid& grid, DsGridSpan columns, DsGridSpan rows, Within within, Visit visit)
{
    if (IsEmpty({columns, rows})) return;
    constexpr bool rowsOuter = order == WalkOrder::RowsOuter;
    const DsGridSpan outer = rowsOuter ? rows : columns, inner = rowsOuter ? columns : rows;
    for (int32_t a = outer.first; a <= outer.last; ++a) {
        for (int32_t b = inner.first; b <= inner.last; ++b) {
            const int32_t x = rowsOuter ? b : a, y = rowsOuter ? a : b;
            if constexpr (!rowsOuter) FetchAhead(grid, x, y, rows.last);
            if (within(x, y)) visit(x, y);
        }
    }
}

template <WalkOrder order, typename Visit>
void WalkRegion(const CDS_Grid& grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Visit visit)
{
    const Region region = ClipRegion(grid, x1, y1, x2, y2);
    WalkSpans<order>(grid, region.columns, region.rows, [](int32_t, int32_t) { return true; }, visit);
}

bool InDisk(int32_t x, int32_t y, double cx, double cy, double r)
{
    return r * r >= (x - cx) * (x - cx) + (y - cy) * (y - cy);
}

template <WalkOrder order, typename Visit>
void WalkDisk(const CDS_Grid& grid, double cx, double cy, double r, Visit visit)
{
    WalkSpans<order>(grid, DsGrid_DiskSpan(cx, r, grid.width), DsGrid_DiskSpan(cy, r, grid.height),
                     [&](int32_t x, int32_t y) { return InDisk(x, y, cx, cy, r); }, visit);
}

// An addition of texts writes a new text into each text cell it meets; their bytes together may
// be at most the longest text's, counted before any cell changes, and more is refused as an
// allocation that cannot be had (the region can be the whole grid, each cell a long text).
template <typename Walk>
bool AddedTextsFit(int32_t op, bool sourceIsText, Walk walk)
{
    if (op != DsGridOp_Add || !sourceIsText) return true;
    uint64_t bytes = 0;
    walk([&](const RValue* cell, const RValue* source) {
        if (bytes <= SharedText_MaxBytes && IsText(cell) && IsText(source)) bytes += TextBytes(cell) + TextBytes(source);
    });
    if (bytes <= SharedText_MaxBytes) return true;
    MemoryManager_ReportFailure(bytes);
    return false;
}

// The best cell of a walk: the maximum takes a later cell when the best compares below it (-2
// included), the minimum when the best compares 1 or more. Mixing texts and numbers is warned once.
class Extreme {
public:
    Extreme(CDS_Grid& grid, bool maximum) : grid_(grid), maximum_(maximum), tolerance_(DsTolerance()) {}

    void operator()(int32_t x, int32_t y)
    {
        const RValue* cell = grid_.Cell(x, y);
        if (best_ == nullptr) {
            best_ = cell;
            return;
        }
        if (DsChecksEnabled && IsText(best_) != IsText(cell)) mixed_ = true;
        const int order = RValue_Compare(best_, cell, tolerance_, false);
        if (maximum_ ? order < 0 : order >= 1) best_ = cell;
    }

    void Finish(RValue* out, const char* builtin) const
    {
        if (mixed_)
            DebugConsolePrintf("Warning:: %s called on grid with mix of strings and numerical values\n", builtin);
        if (best_ != nullptr) RValueAssign(out, best_);
    }

private:
    CDS_Grid& grid_;
    bool maximum_;
    double tolerance_;
    const RValue* best_ = nullptr;
    bool mixed_ = false;
};

// The mean of the cells that are exactly reals.
class RealMean {
public:
    explicit RealMean(const CDS_Grid& grid) : grid_(grid) {}
    void operator()(int32_t x, int32_t y)
    {
        const RValue* cell = &grid_.cells[x + int64_t{y} * grid_.width];
        if (!IsReal(cell)) return;
        sum_ += cell->real;
        ++count_;
    }
    double Sum() const { return sum_; }
    double Mean() const { return count_ > 0 ? sum_ / static_cast<double>(count_) : 0.0; }

private:
    const CDS_Grid& grid_;
    double sum_ = 0.0;
    int64_t count_ = 0;
};

}  // namespace

void CDS_Grid::RegionOp(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value)
{
    const auto cells = [&](auto visit) {
        WalkRegion<WalkOrder::RowsOuter>(*this, x1, y1, x2, y2,
                                         [&](int32_t x, int32_t y) { visit(Cell(x, y), value); });
    };
    if (!AddedTextsFit(op, IsText(value), cells)) return;
    cells([&](RValue* cell, const RValue* with) { ApplyOp(op, cell, with); });
}

void CDS_Grid::DiskOp(int32_t op, double cx, double cy, double r, const RValue* value)
{
    const auto cells = [&](auto visit) {
        WalkDisk<WalkOrder::RowsOuter>(*this, cx, cy, r, [&](int32_t x, int32_t y) { visit(Cell(x, y), value); });
    };
    if (!AddedTextsFit(op, IsText(value), cells)) return;
    cells([&](RValue* cell, const RValue* with) { ApplyOp(op, cell, with); });
}

// Rows run high to low when the destination lies below the source, columns likewise within a row,
// so a copy onto an overlapping place of the same grid reads every source cell before it is
// overwritten; rows outer, so the copy walks both grids in memory order.
void CDS_Grid::GridRegionOp(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t xpos, int32_t ypos)
{
    const int64_t firstColumn = int64_t{std::max(std::min(x1, x2), 0)} + std::max(-int64_t{xpos}, int64_t{0});
    const int64_t firstRow = int64_t{std::max(std::min(y1, y2), 0)} + std::max(-int64_t{ypos}, int64_t{0});
    const int64_t dx = std::max(xpos, 0) - firstColumn, dy = std::max(ypos, 0) - firstRow;
    const int64_t lastColumn = std::min({int64_t{source->width} - 1, int64_t{std::max(x1, x2)}, int64_t{width} - 1 - dx});
    const int64_t lastRow = std::min({int64_t{source->height} - 1, int64_t{std::max(y1, y2)}, int64_t{height} - 1 - dy});
    if (!HasCells() || !source->HasCells() || firstColumn > lastColumn || firstRow > lastRow) return;
    const bool columnsDown = dx > 0, rowsDown = dy > 0;
    const auto pairs = [&](auto visit) {
        for (int64_t j = 0; j <= lastRow - firstRow; ++j) {
            const int64_t sy = rowsDown ? lastRow - j : firstRow + j;
            for (int64_t i = 0; i <= lastColumn - firstColumn; ++i) {
                const int64_t sx = columnsDown ? lastColumn - i : firstColumn + i;
                const int64_t tx = sx + dx, ty = sy + dy;
                if (sx < 0 || sy < 0 || sx >= source->width || sy >= source->height) continue;
                if (tx < 0 || ty < 0 || tx >= width || ty >= height) continue;
                visit(&cells[tx + ty * width], &source->cells[sx + sy * source->width]);
            }
        }
    };
    if (!AddedTextsFit(op, true, pairs)) return;
    DsProxy_Inherit(&proxy, DsKind_Grid, this, source->proxy);
    pairs([&](RValue* cell, const RValue* from) { ApplyOp(op, cell, from); });
}

void CDS_Grid::GetMax(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    Extreme best(*this, true);
    WalkRegion<WalkOrder::ColumnsOuter>(*this, x1, y1, x2, y2, std::ref(best));
    best.Finish(out, "ds_grid_get_max");
}

void CDS_Grid::GetMin(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    Extreme best(*this, false);
    WalkRegion<WalkOrder::ColumnsOuter>(*this, x1, y1, x2, y2, std::ref(best));
    best.Finish(out, "ds_grid_get_min");
}

void CDS_Grid::GetDiskMax(RValue* out, double x, double y, double r)
{
    Extreme best(*this, true);
    WalkDisk<WalkOrder::ColumnsOuter>(*this, x, y, r, std::ref(best));
    best.Finish(out, "ds_grid_get_disk_max");
}

void CDS_Grid::GetDiskMin(RValue* out, double x, double y, double r)
{
    Extreme best(*this, false);
    WalkDisk<WalkOrder::ColumnsOuter>(*this, x, y, r, std::ref(best));
    best.Finish(out, "ds_grid_get_disk_min");
}

double CDS_Grid::GetMean(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    RealMean mean(*this);
    WalkRegion<WalkOrder::ColumnsOuter>(*this, x1, y1, x2, y2, std::ref(mean));
    return mean.Mean();
}

double CDS_Grid::GetDiskMean(double x, double y, double r) const
{
    RealMean mean(*this);
    WalkDisk<WalkOrder::ColumnsOuter>(*this, x, y, r, std::ref(mean));
    return mean.Mean();
}

double CDS_Grid::GetSum(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    double sum = 0.0;
    WalkRegion<WalkOrder::ColumnsOuter>(*this, x1, y1, x2, y2,
                                        [&](int32_t x, int32_t y) { sum += ArgReal(&cells[x + int64_t{y} * width], 0); });
    return sum;
}

double CDS_Grid::GetDiskSum(double x, double y, double r) const
{
    RealMean mean(*this);
    WalkDisk<WalkOrder::ColumnsOuter>(*this, x, y, r, std::ref(mean));
    return mean.Sum();
}


// The first equal cell in column order (least x, then least y) is found walking rows in memory
// order: each row is searched only left of the best column found so far.
bool CDS_Grid::ValueFind(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value, int32_t* x,
                         int32_t* y) const
{
    *x = *y = -1;
    const Region region = ClipRegion(*this, x1, y1, x2, y2);
    if (IsEmpty(region)) return false;
    const double tolerance = DsTolerance();
    int32_t end = region.columns.last + 1;
    for (int32_t row = region.rows.first; row <= region.rows.last && end > region.columns.first; ++row) {
        const RValue* cellsOfRow = &cells[int64_t{row} * width];
        for (int32_t column = region.columns.first; column < end; ++column) {
            if (RValue_Compare(&cellsOfRow[column], value, tolerance, false) != 0) continue;
            *x = column;
            *y = row;
            end = column;
        }
    }
    return *x >= 0;
}

bool CDS_Grid::ValueDiskFind(double cx, double cy, double r, const RValue* value, int32_t* x, int32_t* y) const
{
    *x = *y = -1;
    const double tolerance = DsTolerance();
    WalkDisk<WalkOrder::RowsOuter>(*this, cx, cy, r, [&](int32_t column, int32_t row) {
        if (*x >= 0 && column >= *x) return;
        if (RValue_Compare(&cells[column + int64_t{row} * width], value, tolerance, false) != 0) return;
        *x = column;
        *y = row;
    });
    return *x >= 0;
}

// Whole rows move by byte copies (each value keeps its one reference) along the cycles of the
// sorted order, one row held aside, so the grid is never copied whole.
void CDS_Grid::Sort(int32_t column, int32_t direction)
{
    if (column < 0 || column >= width || height < 1) return;
    std::vector<int32_t> rows(static_cast<size_t>(height));
    for (int32_t row = 0; row < height; ++row) rows[static_cast<size_t>(row)] = row;
    DsSort_Rows(rows.data(), height, &cells[column], width, direction);
    const size_t rowBytes = sizeof(RValue) * static_cast<size_t>(width);
    std::vector<RValue> held(static_cast<size_t>(width));
    std::vector<bool> placed(static_cast<size_t>(height));
    for (int32_t start = 0; start < height; ++start) {
        if (placed[size_t(start)]) continue;
        std::memcpy(held.data(), Cell(0, start), rowBytes);
        int32_t row = start;
        for (int32_t from = rows[size_t(row)]; from != start; row = from, from = rows[size_t(row)]) {
            std::memcpy(Cell(0, row), Cell(0, from), rowBytes);
            placed[size_t(row)] = true;
        }
        std::memcpy(Cell(0, row), held.data(), rowBytes);
        placed[size_t(row)] = true;
    }
}

// Eight swaps a cell, each of two cells drawn at random (ds_shuffle.h).
void CDS_Grid::Shuffle()
{
    DsShuffle_Swap(8 * CellCount(), [&] {
        const int32_t xa = Random_IntBelow(width), xb = Random_IntBelow(width);
        const int32_t ya = Random_IntBelow(height), yb = Random_IntBelow(height);
        return std::pair{Cell(xa, ya), Cell(xb, yb)};
    });
}

void CDS_Grid::MarkValues() const
{
    for (int64_t i = 0; i < CellCount(); ++i) GcMarkValue(&cells[i]);
}

int32_t DsGrid_Create(int32_t width, int32_t height)
{
    if (!WithinCap(width, height)) return -1;
    auto* grid = new CDS_Grid(width, height);
    const int32_t handle = DsTable_Issue(DsKind_Grid, grid);
    if (handle < 0) delete grid;
    return handle;
}

bool DsGrid_Destroy(int32_t handle)
{
    auto* grid = static_cast<CDS_Grid*>(DsTable_Take(DsKind_Grid, handle));
    delete grid;
    return grid != nullptr;
}
