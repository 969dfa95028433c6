// The nearest-neighbour search of the particle step: cells of the reach over a set of points, and
// a tree over them where they crowd, that answer for each point its few nearest within the reach.
// The particle system makes one over its particles for the step's close pairs and its barrier
// lines (NeighbourPairs). A particle keeps at most a bounded number of neighbours, nearest first:
// among few points the cells around it are searched directly, and however many crowd one spot a
// query in the tree costs about the logarithm of the points plus that bound, so the step's pair
// lists stay linear in the particles. Points that lie equally near are ranked by how close their
// numbers are to the asker's, then by number, in the cells and the tree alike, so an answer is the
// same on every run, and a heap on one point gives each particle the ones numbered next to it
// rather than all the same few.
#pragma once

#include <box2d/box2d.h>

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

class NearestPoints {
public:
    // Points numbered 0 to points.size() - 1, each coordinate finite and less than 2^31 reaches
    // from the origin; the search reads them in place, so they outlive it unchanged.
    NearestPoints(const std::vector<b2Vec2>& points, float reach);

    // Replaces `found` with up to `most` points closer than the reach to point `self`, other than
    // itself, nearest first. Where the cells of the reach around it hold few points they are
    // searched directly; a crowd is searched in the tree, made at the first such query.
    void Nearest(int32_t self, int32_t most, std::vector<int32_t>& found) const;
    // The same for a place that is none of the points (equally near points ranked by number).
    void NearestTo(b2Vec2 at, int32_t most, std::vector<int32_t>& found) const;

private:
    struct Node {
        b2Vec2 low, high;          // the box of the node's points
        int32_t first, last;       // the smallest and largest point number under the node
    };
    struct Candidate {
        float distanceSquared;
        int32_t gap;  // how far the point's number lies from the asker's
        int32_t point;
        bool operator<(const Candidate& other) const;
    };
    struct Query {
        b2Vec2 at;
        int32_t self;
        float reachSquared;
        size_t most;
        std::vector<Candidate>* held;  // a max-heap of the best so far
    };

    void Search(b2Vec2 at, int32_t self, int32_t most, std::vector<int32_t>& found) const;
    void BuildTree() const;
    void Build(size_t node, size_t from, size_t to) const;
    // Whether the cells around the point hold few enough points to search directly; they fill
    // `scratch` with the candidates when they do.
    bool SearchCells(const Query& query) const;
    static int64_t Cell(float coordinate, float reach) { return int64_t(std::floor(coordinate / reach)); }
    static uint64_t CellKey(int64_t x, int64_t y) { return uint64_t(x) << 32 ^ (uint64_t(y) & 0xFFFFFFFF); }
    // Visits the node whose least rank for the query is `bound`.
    void Visit(const Query& query, size_t node, size_t from, size_t to, const Candidate& bound) const;
    // The least distance squared and number gap any point under the node can have.
    Candidate Bound(const Query& query, size_t node) const;
    static size_t Middle(size_t from, size_t to) { return from + (to - from) / 2; }

    const std::vector<b2Vec2>& points;
    float reach;
    // The points by cell: each cell's run of `byCell`, in number order.
    std::vector<int32_t> byCell;
    std::unordered_map<uint64_t, std::pair<uint32_t, uint32_t>> cells;
    mutable std::vector<int32_t> order;  // the tree's point numbers, each node's in one run
    mutable std::vector<Node> nodes;     // node k's children are 2k + 1 and 2k + 2
    mutable std::vector<Candidate> scratch;
};
