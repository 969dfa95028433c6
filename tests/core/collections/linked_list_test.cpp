// SLinkedList against a plain vector over seeded random runs: appends of payloads already listed
// (an object whose parent chain loops lists an instance more than once), removals of the first node
// holding a payload in any order, removals of payloads not listed, and clears between runs.
#include "core/collections/linked_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

struct Item {
    int id;
};

std::vector<Item*> Walk(const SLinkedList<Item>& list)
{
    std::vector<Item*> order;
    for (const SLinkedListNode<Item>* node = list.head; node != nullptr; node = node->next) order.push_back(node->payload);
    return order;
}

std::vector<Item*> WalkBack(const SLinkedList<Item>& list)
{
    std::vector<Item*> order;
    for (const SLinkedListNode<Item>* node = list.tail; node != nullptr; node = node->prev) order.push_back(node->payload);
    std::reverse(order.begin(), order.end());
    return order;
}

TEST(SLinkedList, RandomAppendsAndRemovalsMatchAPlainVector)
{
    std::vector<Item> items(64);
    for (int i = 0; i < 64; ++i) items[size_t(i)].id = i;
    SLinkedList<Item> list;
    for (uint32_t seed = 1; seed <= 200 && !testing::Test::HasFailure(); ++seed) {
        std::mt19937 random(seed);
        std::vector<Item*> model;
        // Few payloads in some runs (many repeats), all of them in others.
        const size_t pool = seed % 3 == 0 ? 3 : items.size();
        for (int step = 0; step < 400; ++step) {
            Item* item = &items[random() % pool];
            if (random() % 5 < 3) {
                list.Append(item);
                model.push_back(item);
            } else {
                list.Remove(item);
                auto at = std::find(model.begin(), model.end(), item);
                if (at != model.end()) model.erase(at);
            }
            ASSERT_EQ(Walk(list), model) << "seed " << seed << " step " << step;
            ASSERT_EQ(WalkBack(list), model);
            ASSERT_EQ(list.count, int32_t(model.size()));
            ASSERT_EQ(list.first, model.empty() ? nullptr : model.front());
        }
        list.Clear();
        EXPECT_EQ(list.head, nullptr);
    }
}

}  // namespace
