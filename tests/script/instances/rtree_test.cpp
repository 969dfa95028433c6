// The R-tree against a plain scan: its splits, its removal with reinsertion, and a long random
// run of inserts, moves (in place or by reinsertion) and removals after which every query finds
// what a scan finds.
#include "script/instances/rtree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

namespace {

using Tree = RTree<int*>;

RTreeRect Square(float x, float y, float side = 16) { return {x, y, x + side, y + side}; }

bool Collect(int* data, void* context)
{
    static_cast<std::set<int*>*>(context)->insert(data);
    return true;
}

std::set<int*> Found(const Tree& tree, const RTreeRect& area)
{
    std::set<int*> found;
    tree.Search(area, Collect, &found);
    return found;
}

bool Contains(const RTreeRect& outer, const RTreeRect& inner)
{
    return outer.minX <= inner.minX && outer.minY <= inner.minY && outer.maxX >= inner.maxX && outer.maxY >= inner.maxY;
}

// Every branch rectangle covers its child's branches; every level is one below its parent's.
void ExpectCoversHold(const Tree::Node* node)
{
    if (node->level == 0) return;
    for (int32_t i = 0; i < node->count; ++i) {
        const Tree::Node* child = node->branch[i].child;
        ASSERT_EQ(child->level, node->level - 1);
        EXPECT_TRUE(Contains(node->branch[i].rect, Tree::NodeCover(child)));
        ExpectCoversHold(child);
    }
}

}  // namespace

TEST(RTree, OneEntryKeepsALeafRootAndTheSeventhSplitsIt)
{
    Tree tree(1024);
    int data[7];
    tree.Insert(Square(0, 0), &data[0], 0);
    EXPECT_EQ(tree.root->level, 0);
    for (int i = 1; i < 6; ++i) tree.Insert(Square(float(i) * 40, 0), &data[i], 0);
    EXPECT_EQ(tree.root->level, 0);
    EXPECT_EQ(tree.root->count, 6);
    tree.Insert(Square(240, 0), &data[6], 0);
    EXPECT_EQ(tree.root->level, 1);
    EXPECT_EQ(tree.root->count, 2);
    EXPECT_EQ(Found(tree, {-1000, -1000, 1000, 1000}).size(), 7u);
}

TEST(RTree, RemovingFromATwoBranchLeafReinsertsTheSurvivor)
{
    Tree tree(1024);
    int data[7];
    for (int i = 0; i < 7; ++i) tree.Insert(Square(float(i) * 100, 0), &data[i], 0);
    ASSERT_EQ(tree.root->level, 1);
    // Empty the smaller leaf down to one entry: its survivor moves to the other leaf, and the
    // root, left with one branch, gives way to that leaf.
    const Tree::Node* small = tree.root->branch[0].child->count <= tree.root->branch[1].child->count
                                  ? tree.root->branch[0].child
                                  : tree.root->branch[1].child;
    auto place = [&](const int* entry) { return Square(float(entry - data) * 100, 0); };
    int removed = 0;
    while (small->count > 2) {
        int* entry = small->branch[0].data;
        ASSERT_FALSE(tree.Remove(place(entry), entry));
        ++removed;
    }
    ASSERT_EQ(tree.root->level, 1);
    int* gone = small->branch[0].data;
    int* survivor = small->branch[1].data;
    EXPECT_FALSE(tree.Remove(place(gone), gone));
    ++removed;
    EXPECT_EQ(tree.root->level, 0);
    EXPECT_EQ(tree.root->count, 7 - removed);
    EXPECT_EQ(Found(tree, place(survivor)), (std::set<int*>{survivor}));
    EXPECT_TRUE(tree.Remove(Square(0, 0), gone)) << "already gone";
}

TEST(RTree, BoxesTouchingAlongAnEdgeOverlap)
{
    Tree tree(1024);
    int data;
    tree.Insert(Square(0, 0), &data, 0);
    EXPECT_EQ(Found(tree, {16, 16, 30, 30}).size(), 1u);
    EXPECT_EQ(Found(tree, {16.01f, 0, 30, 30}).size(), 0u);
}

// Emptied after filling several blocks, the tree holds nothing and fills again from its first
// block: the later blocks were given back, and nodes of the first are handed out anew.
TEST(RTree, ClearEmptiesATreeOfManyBlocksAndItFillsAgain)
{
    Tree tree(4);
    int data[60];
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 60; ++i) tree.Insert(Square(float(i % 10) * 30, float(i / 10) * 30), &data[i], 0);
        ASSERT_GT(tree.root->level, 1);
        ExpectCoversHold(tree.root);
        EXPECT_EQ(Found(tree, {-1000, -1000, 1000, 1000}).size(), 60u);
        tree.Clear();
        EXPECT_EQ(tree.root->level, 0);
        EXPECT_EQ(tree.root->count, 0);
        EXPECT_TRUE(Found(tree, {-1000, -1000, 1000, 1000}).empty());
        EXPECT_TRUE(tree.Remove(Square(0, 0), &data[0])) << "round " << round;
    }
}

TEST(RTree, ARandomRunOfInsertsMovesAndRemovalsFindsWhatAScanFinds)
{
    std::mt19937 random(22);
    std::uniform_real_distribution<float> place(0, 2000);
    std::uniform_real_distribution<float> step(-40, 40);
    constexpr int Count = 3000;
    std::vector<int> data(Count);
    std::vector<RTreeRect> rects(Count);
    std::vector<bool> present(Count, false);
    Tree tree(64);  // small blocks, so that many are made and reused
    for (int round = 0; round < 20; ++round) {
        for (int n = 0; n < 400; ++n) {
            const int i = int(random() % Count);
            if (present[i] && random() % 3 == 0) {
                ASSERT_FALSE(tree.Remove(rects[i], &data[i]));
                present[i] = false;
                continue;
            }
            const float x = present[i] ? rects[i].minX + step(random) : place(random);
            const float y = present[i] ? rects[i].minY + step(random) : place(random);
            const RTreeRect moved = Square(x, y, 4 + float(random() % 40));
            if (present[i]) {
                ASSERT_FALSE(tree.Update(rects[i], moved, &data[i]));
            } else {
                tree.Insert(moved, &data[i], 0);
            }
            rects[i] = moved;
            present[i] = true;
        }
        ExpectCoversHold(tree.root);
        for (int q = 0; q < 50; ++q) {
            const RTreeRect area = Square(place(random), place(random), 100);
            std::set<int*> scan;
            for (int i = 0; i < Count; ++i)
                if (present[i] && RTreeRect_Overlap(area, rects[i])) scan.insert(&data[i]);
            ASSERT_EQ(Found(tree, area), scan) << "round " << round;
        }
    }
}

// Areas of clamped extreme boxes are infinite and their differences NaN: the split still picks
// its seeds and branches, and every entry stays findable.
TEST(RTree, HugeExtentsStillSplitAndEveryEntryIsFound)
{
    Tree tree(1024);
    constexpr float Huge = 1e30f;
    int data[20];
    for (int i = 0; i < 20; ++i) {
        const RTreeRect rect = i % 2 ? RTreeRect{-Huge, -Huge, Huge, Huge} : Square(float(i), float(i));
        tree.Insert(rect, &data[i], 0);
    }
    ExpectCoversHold(tree.root);
    EXPECT_EQ(Found(tree, {-Huge, -Huge, Huge, Huge}).size(), 20u);
    for (int i = 0; i < 20; ++i) {
        const RTreeRect rect = i % 2 ? RTreeRect{-Huge, -Huge, Huge, Huge} : Square(float(i), float(i));
        EXPECT_FALSE(tree.Remove(rect, &data[i])) << i;
    }
    EXPECT_EQ(Found(tree, {-Huge, -Huge, Huge, Huge}).size(), 0u);
}
