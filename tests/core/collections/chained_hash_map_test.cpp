/*
 * Checks a hash map from integer keys to pointers whose buckets are doubly linked chains and which
 * can own its values. Tests add and remove keys, then compare Find, count and the chain itself.
 */
#include "core/collections/chained_hash_map.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Tracked {
    static inline int alive = 0;
    explicit Tracked(int id) : id(id) { ++alive; }
    ~Tracked() { --alive; }
    int id;
};

// Walks a chain forwards while checking every back link, then the tail pointer, which must be null
// for an empty bucket.
template <typename T, bool Owns>
std::vector<int32_t> KeysOfBucket(const CHash<T, Owns>& map, int32_t bucket)
{
    std::vector<int32_t> keys;
    const typename CHash<T, Owns>::Node* last = nullptr;
    for (auto* node = map.buckets[bucket].first; node != nullptr; node = node->next) {
        EXPECT_EQ(node->previous, last);
        keys.push_back(node->key);
        last = node;
    }
    EXPECT_EQ(map.buckets[bucket].last, last);
    return keys;
}

}  // namespace

TEST(CHash, KeepsDuplicateKeysAndFindsTheFirstAdded)
{
    int first = 1, second = 2;
    CHash<int> map(16);
    map.Add(5, &first);
    map.Add(5, &second);
    EXPECT_EQ(map.count, 2);
    EXPECT_EQ(map.Find(5), &first);
    // Takes out only the first match, which uncovers the second value.
    map.Remove(5);
    EXPECT_EQ(map.Find(5), &second);
    EXPECT_EQ(map.count, 1);
}

TEST(CHash, AppendsAtTheTailAndUnlinksFromAnyPosition)
{
    int values[5] = {};
    CHash<int> map(4);
    // Four buckets give mask 3, and 1, 5, 9, 13 and 17 all leave 1 under it, so they share a
    // bucket.
    for (int32_t i = 0; i < 5; ++i) map.Add(1 + 4 * i, &values[i]);
    EXPECT_EQ(KeysOfBucket(map, 1), (std::vector<int32_t>{1, 5, 9, 13, 17}));
    map.Remove(9);
    EXPECT_EQ(KeysOfBucket(map, 1), (std::vector<int32_t>{1, 5, 13, 17}));
    map.Remove(1);
    map.Remove(17);
    EXPECT_EQ(KeysOfBucket(map, 1), (std::vector<int32_t>{5, 13}));
    map.Remove(5);
    map.Remove(13);
    EXPECT_EQ(KeysOfBucket(map, 1), std::vector<int32_t>{});
    // Removing an absent key must not take the count below 0.
    map.Remove(13);
    EXPECT_EQ(map.count, 0);
}

TEST(CHash, NegativeKeysAreNeverFound)
{
    int value = 0;
    CHash<int> map(8);
    map.Add(-3, &value);
    EXPECT_EQ(map.Find(-3), nullptr);
    map.Remove(-3);
    EXPECT_EQ(map.count, 0);
}

TEST(CHash, BucketCountIsAClampedPowerOfTwo)
{
    // The mask is the bucket count less one: 100 rounds up to 128, giving 127, while zero and
    // negative requests give one bucket.
    const std::pair<int32_t, int32_t> cases[] = {
        {512, 511}, {100, 127}, {1, 0}, {0, 0}, {-5, 0}, {INT32_MAX, CHash<int>::kMaxBuckets - 1},
    };
    for (const auto& [buckets, mask] : cases) EXPECT_EQ(CHash<int>(buckets).mask, mask) << buckets;
}

TEST(CHash, OwningMapDeletesValuesOnRemoveAndDestruction)
{
    {
        CHash<Tracked, true> map(8);
        for (int32_t key = 0; key < 20; ++key) map.Add(key, new Tracked(key));
        EXPECT_EQ(Tracked::alive, 20);
        map.Remove(3);
        EXPECT_EQ(Tracked::alive, 19);
        EXPECT_EQ(map.Find(4)->id, 4);
    }
    EXPECT_EQ(Tracked::alive, 0);
}
