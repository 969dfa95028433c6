/*
 * Checks BlockMap, which maps block addresses to 64-bit values, by running the same operations on
 * it and on a std::unordered_map and comparing every answer. The operations come from a fixed-seed
 * generator, so a failing step number can be reproduced. A second test covers the empty map and
 * null output pointers.
 */
#include "core/memory/memory_block_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace {

const void* Address(uint64_t n)
{
    return reinterpret_cast<const void*>(0x10000 + n * 16);  // spaced like real heap blocks
}

}  // namespace

TEST(BlockMap, AgreesWithAReferenceMapThroughGrowthAndRemovals)
{
    static BlockMap map;  // like the manager's own maps, never destroyed
    std::unordered_map<const void*, uint64_t> reference;
    uint32_t seed = 12345;
    for (int step = 0; step < 200000; ++step) {
        seed = seed * 1664525u + 1013904223u;
        // Only 5000 distinct keys serve 200000 steps, so inserts often overwrite and removals
        // often hit a present key.
        const void* key = Address((seed >> 8) % 5000);
        uint64_t value = seed;
        // The top two bits choose the step: half are inserts, a quarter removals and a quarter
        // lookups.
        switch (seed >> 30) {
        case 0:
        case 1:
            ASSERT_TRUE(map.Insert(key, value));
            reference[key] = value;
            break;
        case 2: {
            uint64_t removed = 0;
            bool found = map.Remove(key, &removed);
            auto it = reference.find(key);
            ASSERT_EQ(found, it != reference.end()) << step;
            if (found) {
                EXPECT_EQ(removed, it->second);
                reference.erase(it);
            }
            break;
        }
        default: {
            uint64_t found = 0;
            auto it = reference.find(key);
            ASSERT_EQ(map.Find(key, &found), it != reference.end()) << step;
            if (it != reference.end()) {
                EXPECT_EQ(found, it->second);
            }
            break;
        }
        }
        ASSERT_EQ(map.Count(), reference.size());
    }
    // Random lookups may miss an entry, so every survivor is looked up once more.
    for (const auto& [key, value] : reference) {
        uint64_t found = 0;
        ASSERT_TRUE(map.Find(key, &found));
        EXPECT_EQ(found, value);
    }
}

TEST(BlockMap, EmptyMapFindsNothingAndRemovesNothing)
{
    static BlockMap map;
    // The output pointer may be null when only presence matters, on a hit as well as on a miss.
    EXPECT_FALSE(map.Find(Address(1), nullptr));
    EXPECT_FALSE(map.Remove(Address(1), nullptr));
    ASSERT_TRUE(map.Insert(Address(1), 5));
    EXPECT_TRUE(map.Find(Address(1), nullptr));
    EXPECT_FALSE(map.Find(Address(2), nullptr));
    EXPECT_TRUE(map.Remove(Address(1), nullptr));
    EXPECT_EQ(map.Count(), 0u);
}
