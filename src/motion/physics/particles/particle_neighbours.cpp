/*
 * Finds the points nearest to a given point or place, strictly closer than a fixed reach and
 * ranked nearest first. Points are grouped by grid cell at construction, and each search first
 * tries the nine cells around its place. Where those are crowded, it falls back on a tree of
 * bounding boxes, built the first time one is needed and then kept. Both ways rank by the same
 * candidate order, so they agree on the answer. The const searches write the shared scratch list
 * and the tree, so searches on one object must not overlap.
 */
#include "motion/physics/particles/particle_neighbours.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Points a leaf holds at most.
constexpr size_t kLeafPoints = 8;

float DistanceSquared(b2Vec2 a, b2Vec2 b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

}  // namespace

// Ranks by distance, then by gap in point number, then by the number itself. No two different
// points tie, so results don't depend on the order in which points are met.
bool NearestPoints::Candidate::operator<(const Candidate& other) const
{
    if (distanceSquared != other.distanceSquared) return distanceSquared < other.distanceSquared;
    if (gap != other.gap) return gap < other.gap;
    return point < other.point;
}

NearestPoints::NearestPoints(const std::vector<b2Vec2>& points, float reach) : points(points), reach(reach)
{
    std::vector<std::pair<uint64_t, int32_t>> keyed(points.size());
    for (size_t k = 0; k < points.size(); ++k) keyed[k] = {CellKey(Cell(points[k].x, reach), Cell(points[k].y, reach)), int32_t(k)};
    // Sorting by key puts the points of one cell side by side, in rising number.
    std::sort(keyed.begin(), keyed.end());
    byCell.resize(keyed.size());
    cells.reserve(keyed.size());
    for (size_t k = 0; k < keyed.size(); ++k) {
        byCell[k] = keyed[k].second;
        // Only the first point of a cell inserts a run; later ones find it and move its end. Keys
        // A, A, B give A the run 0 to 2 and B the run 2 to 3, ends excluded.
        const auto cell = cells.try_emplace(keyed[k].first, uint32_t(k), uint32_t(k)).first;
        cell->second.second = uint32_t(k + 1);
    }
}

void NearestPoints::BuildTree() const
{
    order.resize(points.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = int32_t(k);
    size_t depth = 0;
    // Rounding up follows the larger half down to leaf size. 20 points go 20, 10, 5, so depth is 2
    // and the full binary tree takes 7 nodes.
    for (size_t size = order.size(); size > kLeafPoints; size = (size + 1) / 2) ++depth;
    nodes.resize((size_t(2) << depth) - 1);
    Build(0, 0, order.size());
}

// Each node splits its points at their middle along the longer side of their box, points equal
// there split by number, so points heaped on one spot still halve, each half a run of numbers.
void NearestPoints::Build(size_t node, size_t from, size_t to) const
{
    Node& built = nodes[node];
    built.low = built.high = points[size_t(order[from])];
    built.first = built.last = order[from];
    for (size_t k = from; k < to; ++k) {
        const int32_t point = order[k];
        built.low = b2Min(built.low, points[size_t(point)]);
        built.high = b2Max(built.high, points[size_t(point)]);
        built.first = std::min(built.first, point);
        built.last = std::max(built.last, point);
    }
    if (to - from <= kLeafPoints) return;
    const bool alongX = built.high.x - built.low.x >= built.high.y - built.low.y;
    const size_t middle = Middle(from, to);
    // Only partitions around the middle, without sorting either half, which is all the two
    // children need.
    std::nth_element(order.begin() + std::ptrdiff_t(from), order.begin() + std::ptrdiff_t(middle), order.begin() + std::ptrdiff_t(to),
                     [this, alongX](int32_t a, int32_t b) {
                         const float ca = alongX ? points[size_t(a)].x : points[size_t(a)].y;
                         const float cb = alongX ? points[size_t(b)].x : points[size_t(b)].y;
                         return ca != cb ? ca < cb : a < b;
                     });
    Build(2 * node + 1, from, middle);
    Build(2 * node + 2, middle, to);
}

// Gives the best distance and gap that a point in the node could have, so a node can be judged
// unopened. Distance is zero when the place lies inside the box.
NearestPoints::Candidate NearestPoints::Bound(const Query& query, size_t node) const
{
    const Node& box = nodes[node];
    const float dx = std::max({box.low.x - query.at.x, query.at.x - box.high.x, 0.0f});
    const float dy = std::max({box.low.y - query.at.y, query.at.y - box.high.y, 0.0f});
    // With numbers 8 to 12 in the node, self 5 gives gap 3 and self 10 gives 0.
    const int32_t gap = query.self < box.first ? box.first - query.self : query.self > box.last ? query.self - box.last : 0;
    return {dx * dx + dy * dy, gap, -1};
}

// Keeps the best candidates so far as a heap whose front is the worst, the one to beat once the
// list is full.
void NearestPoints::Visit(const Query& query, size_t node, size_t from, size_t to, const Candidate& bound) const
{
    std::vector<Candidate>& held = *query.held;
    if (!(bound.distanceSquared < query.reachSquared)) return;
    // A node none of whose points could rank before the worst held one is passed by.
    if (held.size() == query.most) {
        const Candidate& worst = held.front();
        // The gap settles heaps of points on one spot: if self 3 already holds 2, 4, 1 and 5, the
        // worst gap is 2, and a leaf of 8 to 15 with gap 5 is skipped. Full ties are still opened,
        // since a lower number could win.
        if (bound.distanceSquared > worst.distanceSquared ||
            (bound.distanceSquared == worst.distanceSquared && bound.gap > worst.gap))
            return;
    }
    if (to - from <= kLeafPoints) {
        for (size_t k = from; k < to; ++k) {
            const int32_t point = order[k];
            if (point == query.self) continue;
            const Candidate candidate{DistanceSquared(points[size_t(point)], query.at), std::abs(point - query.self), point};
            if (!(candidate.distanceSquared < query.reachSquared)) continue;
            if (held.size() == query.most) {
                if (!(candidate < held.front())) continue;
                std::pop_heap(held.begin(), held.end());
                held.pop_back();
            }
            held.push_back(candidate);
            std::push_heap(held.begin(), held.end());
        }
        return;
    }
    // Must split exactly as Build did, or the ranges no longer match the boxes.
    const size_t middle = Middle(from, to);
    const size_t left = 2 * node + 1, right = 2 * node + 2;
    const Candidate leftBound = Bound(query, left), rightBound = Bound(query, right);
    // The more promising half goes first, so the worst held candidate tightens early and the other
    // half is more often skipped.
    if (rightBound < leftBound) {
        Visit(query, right, middle, to, rightBound);
        Visit(query, left, from, middle, leftBound);
    } else {
        Visit(query, left, from, middle, leftBound);
        Visit(query, right, middle, to, rightBound);
    }
}

// A point with no more than this many points in the nine cells around it is searched there.
constexpr size_t kCellCandidates = 64;

// Nine cells suffice only while a cell is at least as wide as the reach.
bool NearestPoints::SearchCells(const Query& query) const
{
    const int64_t x = Cell(query.at.x, reach), y = Cell(query.at.y, reach);
    std::pair<uint32_t, uint32_t> runs[9];
    size_t count = 0, total = 0;
    for (int64_t dy = -1; dy <= 1; ++dy) {
        for (int64_t dx = -1; dx <= 1; ++dx) {
            auto found = cells.find(CellKey(x + dx, y + dy));
            if (found == cells.end()) continue;
            runs[count++] = found->second;
            total += found->second.second - found->second.first;
        }
    }
    // Gives up before adding anything, so the tree search starts with an empty list.
    if (total > kCellCandidates) return false;
    for (size_t r = 0; r < count; ++r) {
        for (uint32_t k = runs[r].first; k < runs[r].second; ++k) {
            const int32_t point = byCell[k];
            if (point == query.self) continue;
            const Candidate candidate{DistanceSquared(points[size_t(point)], query.at), std::abs(point - query.self), point};
            if (candidate.distanceSquared < query.reachSquared) query.held->push_back(candidate);
        }
    }
    std::sort(query.held->begin(), query.held->end());
    if (query.held->size() > query.most) query.held->resize(query.most);
    return true;
}

void NearestPoints::Nearest(int32_t self, int32_t most, std::vector<int32_t>& found) const
{
    Search(points[size_t(self)], self, most, found);
}

// No point is numbered -1, so none is left out, and equal distances go to the lower number.
void NearestPoints::NearestTo(b2Vec2 at, int32_t most, std::vector<int32_t>& found) const { Search(at, -1, most, found); }

void NearestPoints::Search(b2Vec2 at, int32_t self, int32_t most, std::vector<int32_t>& found) const
{
    found.clear();
    // Later steps rely on both checks: Visit reads the front of a full list, and Build reads the
    // first point of its range.
    if (most <= 0 || points.empty()) return;
    scratch.clear();
    const Query query{at, self, reach * reach, size_t(most), &scratch};
    if (!SearchCells(query)) {
        if (nodes.empty()) BuildTree();
        Visit(query, 0, 0, order.size(), Bound(query, 0));
        // Turns the heap into nearest-first order, which the cell search already leaves behind.
        std::sort_heap(scratch.begin(), scratch.end());
    }
    for (const Candidate& candidate : scratch) found.push_back(candidate.point);
}
