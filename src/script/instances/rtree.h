// RTree: an R-tree of axis-aligned float rectangles with a pointer as each entry's data (Guttman,
// quadratic split). Nodes come from blocks of a fixed number of nodes with a free list, so that
// inserting and removing in the steady state allocates nothing. Rectangles are closed: two that
// touch along an edge overlap. Callers keep coordinates finite; an area of infinite extent would
// make every comparison false, so the seed and pick searches start from a valid choice instead of
// relying on one. Not thread-safe.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

struct RTreeRect {
    float minX = 0;
    float minY = 0;
    float maxX = 0;
    float maxY = 0;
};

inline bool RTreeRect_Overlap(const RTreeRect& a, const RTreeRect& b)
{
    return !(a.minX > b.maxX || b.minX > a.maxX || a.minY > b.maxY || b.minY > a.maxY);
}

template <typename Data, int32_t MaxBranches = 6, int32_t MinBranches = 2>
class RTree {
public:
    struct Node;
    struct Branch {
        RTreeRect rect;
        Node* child = nullptr;
        Data data{};
    };
    struct Node {
        int32_t count = 0;
        int32_t level = -1;  // 0: a leaf
        Branch branch[MaxBranches];
    };

    explicit RTree(int32_t nodesPerBlock) : blockSize_(nodesPerBlock)
    {
        root = NewNode();
        root->level = 0;
    }
    virtual ~RTree()
    {
        for (Node* block : blocks_) delete[] block;
    }
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    // Empties the tree. Its first block of nodes stays for the entries to come, so emptying and
    // filling it again, as every room start does, allocates nothing.
    void Clear()
    {
        for (size_t i = 1; i < blocks_.size(); ++i) delete[] blocks_[i];
        blocks_.resize(1);
        used_ = 0;
        freeList_ = nullptr;
        root = NewNode();
        root->level = 0;
    }

    void Insert(const RTreeRect& rect, Data data, int32_t level) { InsertBranch({rect, nullptr, data}, level); }

    // True when the entry was not found.
    bool Remove(const RTreeRect& rect, Data data)
    {
        std::vector<Node*> detached;
        if (RemoveRect(rect, data, root, detached)) return true;
        for (Node* node : detached) {
            for (int32_t i = 0; i < node->count; ++i) InsertBranch(node->branch[i], node->level);
            FreeNode(node);
        }
        if (root->count == 1 && root->level > 0) {
            Node* child = root->branch[0].child;
            FreeNode(root);
            root = child;
        }
        return false;
    }

    // Moves an entry from `old` to `now`; true when it was not found under `old`. An entry whose
    // new rectangle stays inside its leaf's branch rectangle is changed in place, so that small
    // moves do not remove and reinsert; the covers above it then stay valid, if not the smallest.
    bool Update(const RTreeRect& old, const RTreeRect& now, Data data)
    {
        const Found found = UpdateInPlace(old, now, data, root, nullptr);
        if (found == Found::Updated) return false;
        if (found == Found::No || Remove(old, data)) return true;
        Insert(now, data, 0);
        return false;
    }

    // Visits every entry whose rectangle overlaps; a false answer of the callback stops the search.
    int32_t Search(const RTreeRect& rect, bool (*callback)(Data, void*), void* context) const
    {
        return SearchWhere([&](const RTreeRect& branch) { return RTreeRect_Overlap(rect, branch); }, callback,
                           context);
    }

    // The same with the caller's own test of a branch rectangle.
    template <typename Test>
    int32_t SearchWhere(const Test& test, bool (*callback)(Data, void*), void* context) const
    {
        int32_t hits = 0;
        SearchLeaf(root, test, callback, context, hits);
        return hits;
    }

    static RTreeRect NodeCover(const Node* node)
    {
        if (node->count == 0) return {};
        RTreeRect cover = node->branch[0].rect;
        for (int32_t i = 1; i < node->count; ++i) cover = Combine(cover, node->branch[i].rect);
        return cover;
    }

    Node* root = nullptr;

private:
    static RTreeRect Combine(const RTreeRect& a, const RTreeRect& b)
    {
        return {std::fmin(a.minX, b.minX), std::fmin(a.minY, b.minY), std::fmax(a.maxX, b.maxX),
                std::fmax(a.maxY, b.maxY)};
    }
    static float Area(const RTreeRect& r) { return (r.maxX - r.minX) * (r.maxY - r.minY); }

    Node* NewNode()
    {
        Node* node = freeList_;
        if (node != nullptr) {
            freeList_ = *reinterpret_cast<Node**>(node);
        } else {
            if (blocks_.empty() || used_ == blockSize_) {
                blocks_.push_back(new Node[size_t(blockSize_)]);
                used_ = 0;
            }
            node = &blocks_.back()[used_++];
        }
        *node = Node{};
        return node;
    }

    void FreeNode(Node* node)
    {
        *reinterpret_cast<Node**>(node) = freeList_;
        freeList_ = node;
    }

    void InsertBranch(const Branch& branch, int32_t level)
    {
        Node* split = nullptr;
        if (!InsertRect(branch, root, split, level)) return;
        Node* top = NewNode();
        top->level = root->level + 1;
        top->branch[0] = {NodeCover(root), root, Data{}};
        top->branch[1] = {NodeCover(split), split, Data{}};
        top->count = 2;
        root = top;
    }

    // True when `node` split into itself and `split`.
    bool InsertRect(const Branch& branch, Node* node, Node*& split, int32_t level)
    {
        if (node->level > level) {
            const int32_t i = PickBranch(branch.rect, node);
            Node* childSplit = nullptr;
            if (!InsertRect(branch, node->branch[i].child, childSplit, level)) {
                node->branch[i].rect = Combine(branch.rect, node->branch[i].rect);
                return false;
            }
            node->branch[i].rect = NodeCover(node->branch[i].child);
            return AddBranch({NodeCover(childSplit), childSplit, Data{}}, node, split);
        }
        return AddBranch(branch, node, split);
    }

    bool AddBranch(const Branch& branch, Node* node, Node*& split)
    {
        if (node->count < MaxBranches) {
            node->branch[node->count++] = branch;
            return false;
        }
        split = NewNode();
        Split(node, branch, split);
        return true;
    }

    static int32_t PickBranch(const RTreeRect& rect, const Node* node)
    {
        int32_t best = 0;
        float bestArea = Area(node->branch[0].rect);
        float bestIncrease = Area(Combine(rect, node->branch[0].rect)) - bestArea;
        for (int32_t i = 1; i < node->count; ++i) {
            const float area = Area(node->branch[i].rect);
            const float increase = Area(Combine(rect, node->branch[i].rect)) - area;
            if (increase < bestIncrease || (increase == bestIncrease && area < bestArea)) {
                best = i;
                bestArea = area;
                bestIncrease = increase;
            }
        }
        return best;
    }

    void Split(Node* node, const Branch& extra, Node* other)
    {
        constexpr int32_t total = MaxBranches + 1;
        constexpr int32_t groupLimit = total - MinBranches;
        Branch all[total];
        for (int32_t i = 0; i < MaxBranches; ++i) all[i] = node->branch[i];
        all[MaxBranches] = extra;
        int32_t group[total];
        for (int32_t& g : group) g = -1;

        // Seeds: the first pair with the greatest waste, starting from the pair (0, 1).
        int32_t seed0 = 0;
        int32_t seed1 = 1;
        float worst = Area(Combine(all[0].rect, all[1].rect)) - Area(all[0].rect) - Area(all[1].rect);
        for (int32_t i = 0; i < total - 1; ++i) {
            for (int32_t j = i + 1; j < total; ++j) {
                const float waste = Area(Combine(all[i].rect, all[j].rect)) - Area(all[i].rect) - Area(all[j].rect);
                if (waste > worst) {
                    worst = waste;
                    seed0 = i;
                    seed1 = j;
                }
            }
        }
        RTreeRect cover[2] = {all[seed0].rect, all[seed1].rect};
        int32_t count[2] = {1, 1};
        group[seed0] = 0;
        group[seed1] = 1;

        auto assign = [&](int32_t i, int32_t g) {
            group[i] = g;
            cover[g] = count[g] == 0 ? all[i].rect : Combine(cover[g], all[i].rect);
            ++count[g];
        };
        while (count[0] + count[1] < total && count[0] < groupLimit && count[1] < groupLimit) {
            int32_t chosen = -1;
            int32_t chosenGroup = 0;
            float biggest = 0;
            for (int32_t i = 0; i < total; ++i) {
                if (group[i] != -1) continue;
                const float growth0 = Area(Combine(all[i].rect, cover[0])) - Area(cover[0]);
                const float growth1 = Area(Combine(all[i].rect, cover[1])) - Area(cover[1]);
                const float diff = std::fabs(growth1 - growth0);
                const int32_t preferred = growth1 < growth0 ? 1 : 0;
                if (chosen == -1 || diff > biggest ||
                    (diff == biggest && count[preferred] < count[chosenGroup])) {
                    chosen = i;
                    chosenGroup = preferred;
                    biggest = diff;
                }
            }
            assign(chosen, chosenGroup);
        }
        if (count[0] + count[1] < total) {
            const int32_t rest = count[0] >= groupLimit ? 1 : 0;
            for (int32_t i = 0; i < total; ++i)
                if (group[i] == -1) assign(i, rest);
        }

        const int32_t level = node->level;
        node->count = 0;
        other->level = level;
        other->count = 0;
        for (int32_t i = 0; i < total; ++i) {
            Node* target = group[i] == 0 ? node : other;
            target->branch[target->count++] = all[i];
        }
    }

    enum class Found { No, Updated, Elsewhere };

    static bool Contains(const RTreeRect& outer, const RTreeRect& inner)
    {
        return outer.minX <= inner.minX && outer.minY <= inner.minY && outer.maxX >= inner.maxX &&
               outer.maxY >= inner.maxY;
    }

    // `cover` is the rectangle of the branch that leads to `node`, null for the root.
    static Found UpdateInPlace(const RTreeRect& old, const RTreeRect& now, Data data, Node* node,
                               const RTreeRect* cover)
    {
        if (node->level > 0) {
            for (int32_t i = 0; i < node->count; ++i) {
                if (!RTreeRect_Overlap(old, node->branch[i].rect)) continue;
                const Found found = UpdateInPlace(old, now, data, node->branch[i].child, &node->branch[i].rect);
                if (found != Found::No) return found;
            }
            return Found::No;
        }
        for (int32_t i = 0; i < node->count; ++i) {
            if (node->branch[i].data != data) continue;
            if (cover != nullptr && !Contains(*cover, now)) return Found::Elsewhere;
            node->branch[i].rect = now;
            return Found::Updated;
        }
        return Found::No;
    }

    static void Disconnect(Node* node, int32_t i) { node->branch[i] = node->branch[--node->count]; }

    // True when not found.
    bool RemoveRect(const RTreeRect& rect, Data data, Node* node, std::vector<Node*>& detached)
    {
        if (node->level > 0) {
            for (int32_t i = 0; i < node->count; ++i) {
                if (!RTreeRect_Overlap(rect, node->branch[i].rect)) continue;
                Node* child = node->branch[i].child;
                if (RemoveRect(rect, data, child, detached)) continue;
                if (child->count >= MinBranches) {
                    node->branch[i].rect = NodeCover(child);
                } else {
                    detached.push_back(child);
                    Disconnect(node, i);
                }
                return false;
            }
            return true;
        }
        for (int32_t i = 0; i < node->count; ++i) {
            if (node->branch[i].data == data) {
                Disconnect(node, i);
                return false;
            }
        }
        return true;
    }

    template <typename Test>
    static bool SearchLeaf(const Node* node, const Test& test, bool (*callback)(Data, void*), void* context,
                           int32_t& hits)
    {
        for (int32_t i = 0; i < node->count; ++i) {
            const Branch& branch = node->branch[i];
            if (!test(branch.rect)) continue;
            if (node->level > 0) {
                if (!SearchLeaf(branch.child, test, callback, context, hits)) return false;
            } else {
                ++hits;
                if (callback != nullptr && !callback(branch.data, context)) return false;
            }
        }
        return true;
    }

    int32_t blockSize_;
    std::vector<Node*> blocks_;
    int32_t used_ = 0;
    Node* freeList_ = nullptr;
};
