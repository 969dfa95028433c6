#include "motion/planning/grid.h"

#include "core/errors/script_error.h"
#include "draw/shapes/primitives.h"
#include "motion/paths/path.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The cells waiting in a search: a ring whose capacity is a power of two, made on the first push
// and doubled when full, never shrunk, so searches after the first allocate nothing.
class SearchQueue {
public:
    void Reset() { head_ = tail_ = 0; }
    bool Empty() const { return head_ == tail_; }

    void Push(size_t cell)
    {
        if (ring_.empty()) ring_.resize(InitialCapacity);
        if (((tail_ + 1) & Mask()) == head_) Grow();
        ring_[tail_] = cell;
        tail_ = (tail_ + 1) & Mask();
    }

    size_t Pop()
    {
        const size_t cell = ring_[head_];
        head_ = (head_ + 1) & Mask();
        return cell;
    }

private:
    static constexpr size_t InitialCapacity = 4096;

    size_t Mask() const { return ring_.size() - 1; }

    // The queued cells go in order to the front of a ring twice the size.
    void Grow()
    {
        std::vector<size_t> grown(ring_.size() * 2);
        size_t count = 0;
        for (size_t at = head_; at != tail_; at = (at + 1) & Mask()) grown[count++] = ring_[at];
        ring_ = std::move(grown);
        head_ = 0;
        tail_ = count;
    }

    std::vector<size_t> ring_;
    size_t head_ = 0;
    size_t tail_ = 0;
};

SearchQueue Queue;

// Made on first use and never freed, so that no static destructor runs after the memory manager.
std::vector<std::unique_ptr<CGrid>>& Grids()
{
    static auto* grids = new std::vector<std::unique_ptr<CGrid>>();
    return *grids;
}

// The first and last cell of the room span from `low` to `high`, in cells of `size` from
// `origin`, clipped to `cells`.
GridSpan SpanOf(double low, double high, int32_t origin, int32_t size, int32_t cells)
{
    // Clamped before the conversion so that no NaN or far value reaches an int.
    auto cell = [&](double at) { return std::trunc(std::clamp((at - origin) / size, -1.0, double(cells))); };
    const double first = cell(low);
    const double last = cell(high);
    if (!(first <= last)) return {0, -1};
    return {std::max(0, int32_t(first)), std::min(int32_t(last), cells - 1)};
}

struct Step {
    int32_t dh;
    int32_t dv;
};

// Orthogonal steps in the order the wavefront and the trace-back try them: left, right, up, down.
constexpr Step Orthogonal[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
// The diagonals in the wavefront's order, and in the trace-back's.
constexpr Step SpreadDiagonals[] = {{-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
constexpr Step TraceDiagonals[] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};

}  // namespace

CGrid::CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight)
    : left(left), top(top), hcells(hcells), vcells(vcells), cellWidth(cellWidth), cellHeight(cellHeight),
      cells(size_t(hcells) * size_t(vcells), GridCellFree)
{
}

void CGrid::SetCell(int32_t h, int32_t v, int32_t value)
{
    if (Contains(h, v)) cells[Index(h, v)] = value;
}

void CGrid::SetAll(int32_t value) { std::fill(cells.begin(), cells.end(), value); }

void CGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value)
{
    // In 64 bits: x - left overflows 32 for far arguments.
    const int64_t firstColumn = std::max<int64_t>(0, (int64_t(std::min(x1, x2)) - left) / cellWidth);
    const int64_t lastColumn = std::min<int64_t>(hcells - 1, (int64_t(std::max(x1, x2)) - left) / cellWidth);
    const int64_t firstRow = std::max<int64_t>(0, (int64_t(std::min(y1, y2)) - top) / cellHeight);
    const int64_t lastRow = std::min<int64_t>(vcells - 1, (int64_t(std::max(y1, y2)) - top) / cellHeight);
    for (int64_t h = firstColumn; h <= lastColumn; ++h) {
        for (int64_t v = firstRow; v <= lastRow; ++v) cells[Index(int32_t(h), int32_t(v))] = value;
    }
}

GridSpan CGrid::Columns(float low, float high) const { return SpanOf(low, high, left, cellWidth, hcells); }

GridSpan CGrid::Rows(float low, float high) const { return SpanOf(low, high, top, cellHeight, vcells); }

int64_t CGrid::OpenCellAt(int32_t x, int32_t y) const
{
    const int64_t dx = int64_t(x) - left;
    const int64_t dy = int64_t(y) - top;
    if (dx < 0 || dy < 0 || dx >= int64_t(cellWidth) * hcells || dy >= int64_t(cellHeight) * vcells) return -1;
    const size_t cell = Index(int32_t(dx / cellWidth), int32_t(dy / cellHeight));
    return cells[cell] == GridCellForbidden ? -1 : int64_t(cell);
}

bool CGrid::FindPath(CPath& path, int32_t xStart, int32_t yStart, int32_t xGoal, int32_t yGoal, bool allowDiagonal)
{
    Queue.Reset();
    const int64_t start = OpenCellAt(xStart, yStart);
    const int64_t goal = OpenCellAt(xGoal, yGoal);
    if (start < 0 || goal < 0) return false;
    cells[size_t(start)] = 1;
    Queue.Push(size_t(start));
    bool found = false;
    while (!Queue.Empty()) {
        const size_t cell = Queue.Pop();
        if (cell == size_t(goal)) {
            found = true;
            break;
        }
        Spread(cell, allowDiagonal);
    }
    if (found) {
        // Gathered from the goal back, then written once, start first.
        std::vector<PathPoint> points = {{float(xGoal), float(yGoal), 100}};
        TraceBack(points, size_t(start), size_t(goal), allowDiagonal);
        points.push_back({float(xStart), float(yStart), 100});
        std::reverse(points.begin(), points.end());
        path.Load(PathKind_Straight, false, path.GetPrecision(), std::move(points));
    }
    SweepDistances();
    return found;
}

// Gives the free neighbours of a cell the next distance and queues them; a diagonal only where
// both cells beside it were free before this cell spread.
void CGrid::Spread(size_t cell, bool allowDiagonal)
{
    const auto h = int32_t(cell / size_t(vcells));
    const auto v = int32_t(cell % size_t(vcells));
    const int32_t next = cells[cell] + 1;
    auto free = [&](const Step& step) { return GetCell(h + step.dh, v + step.dv) == GridCellFree; };
    const bool freeLeft = free(Orthogonal[0]), freeRight = free(Orthogonal[1]);
    const bool freeUp = free(Orthogonal[2]), freeDown = free(Orthogonal[3]);
    bool diagonalOpen[4] = {freeLeft && freeDown, freeLeft && freeUp, freeRight && freeDown, freeRight && freeUp};
    for (int d = 0; d < 4; ++d) diagonalOpen[d] = diagonalOpen[d] && free(SpreadDiagonals[d]);
    auto reach = [&](const Step& step) {
        const size_t neighbour = Index(h + step.dh, v + step.dv);
        cells[neighbour] = next;
        Queue.Push(neighbour);
    };
    for (const Step& step : Orthogonal) {
        if (free(step)) reach(step);
    }
    if (!allowDiagonal) return;
    for (int d = 0; d < 4; ++d) {
        if (diagonalOpen[d]) reach(SpreadDiagonals[d]);
    }
}

// From the goal cell down the distances to the start cell, adding the centre of every cell
// between. A diagonal step counts only when neither cell beside it is forbidden, so the path
// never cuts the corner of a forbidden cell; the cell the wavefront came from always qualifies.
void CGrid::TraceBack(std::vector<PathPoint>& points, size_t startCell, size_t goalCell, bool allowDiagonal) const
{
    auto h = int32_t(goalCell / size_t(vcells));
    auto v = int32_t(goalCell % size_t(vcells));
    while (Index(h, v) != startCell) {
        const int32_t wanted = cells[Index(h, v)] - 1;
        auto holds = [&](const Step& step) { return GetCell(h + step.dh, v + step.dv) == wanted; };
        auto open = [&](const Step& step) {
            return GetCell(h + step.dh, v) != GridCellForbidden && GetCell(h, v + step.dv) != GridCellForbidden;
        };
        const Step* taken = nullptr;
        for (const Step& step : Orthogonal) {
            if (taken == nullptr && holds(step)) taken = &step;
        }
        for (const Step& step : TraceDiagonals) {
            if (taken == nullptr && allowDiagonal && holds(step) && open(step)) taken = &step;
        }
        h += taken->dh;
        v += taken->dv;
        if (Index(h, v) == startCell) break;
        const int64_t x = int64_t(left) + int64_t(h) * cellWidth + cellWidth / 2;
        const int64_t y = int64_t(top) + int64_t(v) * cellHeight + cellHeight / 2;
        points.push_back({float(x), float(y), 100});
    }
}

void CGrid::SweepDistances()
{
    for (int32_t& cell : cells) {
        if (cell > 0) cell = GridCellFree;
    }
}

int32_t MPGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight)
{
    if (hcells < 1 || vcells < 1 || cellWidth < 1 || cellHeight < 1 || int64_t(hcells) * vcells > MaxGridCells) {
        ScriptError("mp_grid_create: a grid needs 1 to %lld cells, each at least 1 x 1 (asked: %d x %d cells of %d x %d)",
                    static_cast<long long>(MaxGridCells), hcells, vcells, cellWidth, cellHeight);
        return -1;
    }
    std::vector<std::unique_ptr<CGrid>>& grids = Grids();
    auto grid = std::make_unique<CGrid>(left, top, hcells, vcells, cellWidth, cellHeight);
    const auto slot = std::find(grids.begin(), grids.end(), nullptr);
    if (slot != grids.end()) {
        *slot = std::move(grid);
        return int32_t(slot - grids.begin());
    }
    grids.push_back(std::move(grid));
    return int32_t(grids.size() - 1);
}

void MPGrid_Destroy(int32_t id)
{
    if (MPGrid_Get(id) != nullptr) Grids()[size_t(id)].reset();
}

CGrid* MPGrid_Get(int32_t id)
{
    const std::vector<std::unique_ptr<CGrid>>& grids = Grids();
    return id < 0 || size_t(id) >= grids.size() ? nullptr : grids[size_t(id)].get();
}

GridCounts MPGrid_CountLive()
{
    const std::vector<std::unique_ptr<CGrid>>& grids = Grids();
    GridCounts counts{0, -1, int32_t(grids.size())};
    for (size_t id = 0; id < grids.size(); ++id) {
        if (!grids[id]) continue;
        ++counts.live;
        counts.highest = int32_t(id);
    }
    return counts;
}

void MPGrid_FreeAll() { std::vector<std::unique_ptr<CGrid>>().swap(Grids()); }

void MPGrid_Draw(const CGrid& grid)
{
    constexpr uint32_t Red = 0x0000FF;
    constexpr uint32_t Green = 0x008000;
    for (int32_t h = 0; h < grid.hcells; ++h) {
        for (int32_t v = 0; v < grid.vcells; ++v) {
            const uint32_t colour = grid.GetCell(h, v) == GridCellForbidden ? Red : Green;
            const float x = float(grid.left) + float(grid.cellWidth) * float(h);
            const float y = float(grid.top) + float(grid.cellHeight) * float(v);
            GR_Draw_RectangleColor(x, y, x + float(grid.cellWidth), y + float(grid.cellHeight), colour, colour, colour, colour,
                                   false);
        }
    }
}
