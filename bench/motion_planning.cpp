// mp_grid_path's search (the wavefront, the trace-back and the sweep) on a 200 x 200 grid with a
// fifth of its cells forbidden (fixed seed), from one corner to the other, orthogonal and with
// diagonals, against a plain breadth-first search over the same cells in this program (a vector
// as queue, four neighbours, a distance array): microseconds per search and their ratio, from
// paired rounds.
#include "motion/paths/path.h"
#include "motion/planning/grid.h"
#include "support/paired_counters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr int32_t kSide = 200;
constexpr int32_t kCell = 8;

// The grid with its corners kept free, and a path from corner to corner made sure of by the
// first search (the seed is fixed so that one exists).
CGrid MakeGrid()
{
    CGrid grid(0, 0, kSide, kSide, kCell, kCell);
    std::mt19937 random(2024);
    for (int32_t& cell : grid.cells) cell = random() % 5 == 0 ? GridCellForbidden : GridCellFree;
    grid.SetCell(0, 0, GridCellFree);
    grid.SetCell(kSide - 1, kSide - 1, GridCellFree);
    return grid;
}

// The plain search: distances from the start over free cells, four neighbours.
int32_t PlainSearch(const std::vector<int32_t>& cells, std::vector<int32_t>& distance, std::vector<int32_t>& queue)
{
    std::fill(distance.begin(), distance.end(), -1);
    queue.clear();
    distance[0] = 0;
    queue.push_back(0);
    const int32_t goal = kSide * kSide - 1;
    for (size_t head = 0; head < queue.size(); ++head) {
        const int32_t cell = queue[head];
        if (cell == goal) return distance[cell];
        const int32_t h = cell / kSide, v = cell % kSide;
        const int32_t neighbours[4][2] = {{h - 1, v}, {h + 1, v}, {h, v - 1}, {h, v + 1}};
        for (const auto& n : neighbours) {
            if (n[0] < 0 || n[0] >= kSide || n[1] < 0 || n[1] >= kSide) continue;
            const int32_t next = n[1] + n[0] * kSide;
            if (cells[size_t(next)] != GridCellFree || distance[size_t(next)] >= 0) continue;
            distance[size_t(next)] = distance[size_t(cell)] + 1;
            queue.push_back(next);
        }
    }
    return -1;
}

void Search(benchmark::State& state, bool diagonal)
{
    CGrid grid = MakeGrid();
    CPath path;
    const int32_t far = kSide * kCell - kCell / 2;
    if (!grid.FindPath(path, kCell / 2, kCell / 2, far, far, diagonal)) state.SkipWithError("no path on this grid");
    std::vector<int32_t> distance(grid.cells.size()), queue;
    queue.reserve(grid.cells.size());
    const PairedTimes times = PairedRoundsOf(
        state, Repeated([&] { benchmark::DoNotOptimize(grid.FindPath(path, kCell / 2, kCell / 2, far, far, diagonal)); }),
        Repeated([&] { benchmark::DoNotOptimize(PlainSearch(grid.cells, distance, queue)); }));
    ReportSideTime(state, "grid_us", times.a, 1e6);
    ReportSideTime(state, "plain_us", times.b, 1e6);
    ReportSpread(state, "grid_over_plain", RatioSpread(times.a, times.b));
}

void BM_GridPathOrthogonal(benchmark::State& state) { Search(state, false); }
BENCHMARK(BM_GridPathOrthogonal)->Name("mp_grid_path-200x200-orthogonal")->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_GridPathDiagonal(benchmark::State& state) { Search(state, true); }
BENCHMARK(BM_GridPathDiagonal)->Name("mp_grid_path-200x200-diagonal")->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace
