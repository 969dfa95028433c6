/*
 * Exercises the Robin Hood hash map with integer, pointer and text keys and with a hash made to
 * collide. Tests insert and remove keys, then call ExpectWellFormed, which walks the raw slots and
 * compares them with what Find returns. Exact capacities, thresholds and stored hashes are checked
 * too, so a change of the growth rule or of the hash shows up here. Maps start zero-filled,
 * normally get Init before use, and are given back with Free. CallbackLog is shared by the tests
 * that watch the element callback, and they empty it first.
 */
#include "core/collections/robin_hood_map.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Keys 100..199 share one home slot, 200..299 the next, and so on: long displaced runs on demand.
// Keys 0..99 hash to 0, which the map must still store.
struct CollidingKeyTraits {
    // Key 250 gives 2 and key 799 gives 7, so a test picks a home slot by the hundreds of its
    // keys, as long as the capacity is larger than that number.
    static uint32_t Hash(int32_t key) { return static_cast<uint32_t>(key / 100); }
    static bool Equals(int32_t a, int32_t b) { return a == b; }
};
using CollidingMap = RobinHoodMap<int32_t, intptr_t, CollidingKeyTraits>;

template <typename Map>
int32_t DistanceOf(const Map& map, int32_t slot)
{
    // Adding the capacity before masking keeps the difference from going negative when a run
    // wraps. With capacity 8, home 7 and slot 0 it is (8 + 0 - 7) & 7 = 1.
    return (map.capacity + slot - (map.entries[slot].hash & map.mask)) & map.mask;
}

// Every live entry is reachable from home, counts agree, and the Robin Hood order holds: along a
// run, each entry sits at most one step further from home than the one before it.
template <typename Map>
void ExpectWellFormed(const Map& map)
{
    int32_t live = 0;
    for (int32_t i = 0; i < map.capacity; ++i) {
        if (!Map::IsLive(map.entries[i])) continue;
        ++live;
        // Comparing addresses also catches a key stored twice, because Find can return only one of
        // the two slots.
        EXPECT_EQ(map.Find(map.entries[i].key), &map.entries[i]) << "slot " << i;
        // The last slot is followed by slot 0, so the order is checked across the wrap as well.
        // With capacity 1 a slot is its own neighbour and the comparison holds trivially.
        const int32_t next = (i + 1) & map.mask;
        if (Map::IsLive(map.entries[next])) {
            EXPECT_LE(DistanceOf(map, next), DistanceOf(map, i) + 1) << "slot " << i;
        }
    }
    EXPECT_EQ(live, map.count);
    EXPECT_LE(map.count, map.capacity);
}

// The callback is a plain function with no context argument, so what it sees has to go into static
// storage.
struct CallbackLog {
    static inline std::vector<std::pair<int32_t, intptr_t>> seen;
    static void Record(int32_t* key, intptr_t* value) { seen.emplace_back(*key, *value); }
};

}  // namespace

TEST(IntHashMap, HashIsComputedInUnsigned32BitArithmetic)
{
    EXPECT_EQ(IntHashMap_Hash(0), 1u);
    // The expected values fit key * (0 - 0x61C8864F) + 1, wrapped to 32 bits. The multiplier is
    // odd, so INT32_MIN leaves only bit 31, and adding 1 gives 0x80000001. Signed arithmetic would
    // overflow here, which C++ leaves undefined.
    EXPECT_EQ(IntHashMap_Hash(1), 1u - 0x61C8864Fu);
    EXPECT_EQ(IntHashMap_Hash(1903481007), 0x80000000u);
    EXPECT_EQ(IntHashMap_Hash(INT32_MIN), 0x80000001u);
    EXPECT_EQ(IntHashMap_Hash(-244002641), 0u);
}

// Key 0 hashes to 1, and three other keys come to stored hash 1 once bit 31 is dropped and a
// hash of 0 is remapped: the keys themselves must tell them apart.
TEST(IntHashMap, KeysSharingTheStoredHashOneStayApart)
{
    // Full hashes are 1, 0x80000000, 0x80000001 and 0. Dropping bit 31 turns the second into 0 and
    // the third into 1, and the zeros are then stored as 1.
    const int32_t keys[] = {0, 1903481007, INT32_MIN, -244002641};
    IntHashMap<intptr_t> map{};
    map.Init(8);
    for (int32_t key : keys) {
        EXPECT_EQ(map.Find(key), nullptr) << key;
        // The key is widened before the multiplication, because INT32_MIN * 3 does not fit in 32
        // bits.
        map.Insert(key, intptr_t(key) * 3);
    }
    for (int32_t key : keys) {
        ASSERT_NE(map.Find(key), nullptr) << key;
        EXPECT_EQ(map.Find(key)->value, intptr_t(key) * 3) << key;
        EXPECT_EQ(map.Find(key)->hash, 1);
    }
    map.Insert(1903481007, 7);
    EXPECT_EQ(map.count, 4);
    EXPECT_EQ(map.Find(0)->value, 0);
    map.Remove(0);
    EXPECT_EQ(map.Find(0), nullptr);
    EXPECT_EQ(map.Find(1903481007)->value, 7);
    EXPECT_EQ(map.Find(INT32_MIN)->value, intptr_t(INT32_MIN) * 3);
    ExpectWellFormed(map);
    map.Free();
}

TEST(IntHashMap, DoublesWhenTheCountPassesTheThreshold)
{
    IntHashMap<intptr_t> map{};
    map.Init(8);
    EXPECT_EQ(map.growThreshold, 4);
    // The fifth insert brings the count to 5, past the threshold of 4, yet the capacity stays 8.
    // Only the next insert doubles the array.
    for (int32_t key = 1; key <= 5; ++key) map.Insert(key * 100000, key);
    EXPECT_EQ(map.capacity, 8);
    map.Insert(600000, 6);
    EXPECT_EQ(map.capacity, 16);
    EXPECT_EQ(map.growThreshold, 9);
    EXPECT_EQ(map.count, 6);
    for (int32_t key = 1; key <= 6; ++key) EXPECT_EQ(map.Find(key * 100000)->value, key);
    ExpectWellFormed(map);
    map.Free();
}

TEST(IntHashMap, ReplacingAKeyKeepsTheCountAndHandsTheOldEntryToTheCallback)
{
    CallbackLog::seen.clear();
    IntHashMap<intptr_t> map{};
    map.Init(8);
    map.elementCallback = CallbackLog::Record;
    map.Insert(100001, 1);
    map.Insert(100002, 2);
    map.Insert(100001, 10);
    EXPECT_EQ(map.count, 2);
    EXPECT_EQ(map.Find(100001)->value, 10);
    ASSERT_EQ(CallbackLog::seen.size(), 1u);
    // The callback gets the value being replaced, 1, not the new 10. The log is read before Free,
    // so nothing done there can affect it.
    EXPECT_EQ(CallbackLog::seen[0], std::make_pair(100001, intptr_t(1)));
    map.Free();
}

TEST(IntHashMap, SmallestCapacityGrowsFromOne)
{
    IntHashMap<intptr_t> map{};
    map.Init(1);
    // One slot means mask 0 and threshold 0, the smallest figures growth can start from. Holding
    // 100 keys takes at least 128 slots, so the array has to double seven times or more.
    EXPECT_EQ(map.growThreshold, 0);
    for (int32_t key = 0; key < 100; ++key) map.Insert(key, key + 1);
    for (int32_t key = 0; key < 100; ++key) EXPECT_EQ(map.Find(key)->value, key + 1);
    EXPECT_EQ(map.Find(100), nullptr);
    ExpectWellFormed(map);
    map.Free();
}

TEST(IntHashMap, ZeroFilledMapIsEmptyAndInitialisesOnInsert)
{
    IntHashMap<intptr_t> map{};
    EXPECT_EQ(map.Find(5), nullptr);
    map.Remove(5);
    // Only the capacity is set and entries is still null, so Insert has to allocate the array
    // itself and keep the requested 8 slots.
    map.capacity = 8;
    map.Insert(5, 50);
    EXPECT_EQ(map.capacity, 8);
    EXPECT_EQ(map.Find(5)->value, 50);
    map.Free();
    EXPECT_EQ(map.entries, nullptr);
    EXPECT_EQ(map.Find(5), nullptr);
}

TEST(IntHashMap, CapacityIsRoundedUpToAPowerOfTwo)
{
    IntHashMap<intptr_t> map{};
    map.Init(100);
    EXPECT_EQ(map.capacity, 128);
    // The mask is the capacity minus one and picks a slot by a bitwise and, which covers the whole
    // array only when the capacity is a power of two.
    EXPECT_EQ(map.mask, 127);
    map.Free();
    map.Init(0);
    EXPECT_EQ(map.capacity, 1);
    map.Free();
}

// A run of entries displaced from one home slot, then removals from its front, middle and end:
// what follows shifts back and stays findable, and the run ends where an entry sits at home.
TEST(RobinHoodMap, RemovalShiftsTheDisplacedRunBack)
{
    CollidingMap map{};
    map.Init(64);
    for (int32_t key : {100, 101, 102, 103, 104, 200, 201, 300, 700}) map.Insert(key, key);
    ExpectWellFormed(map);
    // Keys 100 to 104 fill slots 1 to 5, 200 and 201 follow in 6 and 7, so 300 with home 3 lands
    // in slot 8, five steps away. 700 ends up in slot 9.
    EXPECT_EQ(DistanceOf(map, static_cast<int32_t>(map.Find(300) - map.entries)), 5);

    for (int32_t key : {100, 103, 201, 700}) {
        map.Remove(key);
        EXPECT_EQ(map.Find(key), nullptr) << key;
        ExpectWellFormed(map);
    }
    EXPECT_EQ(map.count, 5);
    // Removing 100, 103 and 201 moves 300 back from slot 8 to slot 5. By then 700 has reached its
    // home, slot 7, so the removal of 201 must not move it further.
    EXPECT_EQ(DistanceOf(map, static_cast<int32_t>(map.Find(300) - map.entries)), 2);
    EXPECT_EQ(map.Find(700), nullptr);
    map.Remove(12345);
    EXPECT_EQ(map.count, 5);
    map.Free();
}

TEST(RobinHoodMap, RemovalWrapsAroundTheEndOfTheArray)
{
    CollidingMap map{};
    map.Init(8);
    // 700 sits in slot 7, 701 and 702 wrap to 0 and 1, and 800 with home 0 takes slot 2. Removing
    // 700 has to pull 701 back across the end into slot 7.
    for (int32_t key : {700, 701, 702, 800}) map.Insert(key, key);
    ExpectWellFormed(map);
    map.Remove(700);
    ExpectWellFormed(map);
    for (int32_t key : {701, 702, 800}) EXPECT_EQ(map.Find(key)->value, key);
    map.Free();
}

// Keys 0..99 all have hash 0: they must be stored under hash 1, never as empty slots.
TEST(RobinHoodMap, KeysWithHashZeroAreStored)
{
    CollidingMap map{};
    map.Init(8);
    for (int32_t key = 0; key < 20; ++key) map.Insert(key, key + 1);
    EXPECT_EQ(map.count, 20);
    for (int32_t key = 0; key < 20; ++key) EXPECT_EQ(map.Find(key)->value, key + 1);
    ExpectWellFormed(map);
    map.Free();
}

// Random inserts, replacements and removals against std::unordered_map, through growth and with
// heavy collisions.
TEST(RobinHoodMap, AgreesWithAStandardMapUnderRandomChurn)
{
    std::mt19937 random(1234);
    // The 2000 keys share only 19 stored hashes, since 0 becomes 1, so runs grow to hundreds of
    // entries. The seed is fixed, but the standard leaves the distribution's algorithm open, so
    // another library may draw other keys.
    std::uniform_int_distribution<int32_t> keyOf(0, 1999);
    CollidingMap map{};
    map.Init(4);
    std::unordered_map<int32_t, intptr_t> reference;
    for (int step = 0; step < 20000; ++step) {
        const int32_t key = keyOf(random);
        if (random() % 3 == 0) {
            map.Remove(key);
            reference.erase(key);
        } else {
            map.Insert(key, step);
            reference[key] = step;
        }
        if (step % 1000 == 0) ExpectWellFormed(map);
    }
    ExpectWellFormed(map);
    EXPECT_EQ(map.count, static_cast<int32_t>(reference.size()));
    for (int32_t key = 0; key < 2000; ++key) {
        const auto found = reference.find(key);
        if (found == reference.end()) {
            EXPECT_EQ(map.Find(key), nullptr) << key;
        } else {
            EXPECT_EQ(map.Find(key)->value, found->second) << key;
        }
    }
    map.Free();
}

TEST(RobinHoodMap, ClearHandsEveryEntryToTheCallbackAndKeepsTheCapacity)
{
    CallbackLog::seen.clear();
    IntHashMap<intptr_t> map{};
    map.Init(16);
    map.elementCallback = CallbackLog::Record;
    for (int32_t key = 1; key <= 5; ++key) map.Insert(key, key * 10);
    map.Remove(3);
    // Remove already reported key 3. Clear adds the four remaining entries, which makes five.
    ASSERT_EQ(CallbackLog::seen.size(), 1u);
    map.Clear();
    EXPECT_EQ(CallbackLog::seen.size(), 5u);
    EXPECT_EQ(map.count, 0);
    EXPECT_EQ(map.capacity, 16);
    EXPECT_EQ(map.Find(1), nullptr);
    map.Insert(1, 1);
    EXPECT_EQ(map.Find(1)->value, 1);
    map.Free();
}

TEST(RobinHoodMap, RebuildMovesEntriesIntoASmallerArray)
{
    CallbackLog::seen.clear();
    IntHashMap<intptr_t> map{};
    map.Init(64);
    map.elementCallback = CallbackLog::Record;
    for (int32_t key = 0; key < 4; ++key) map.Insert(key, key);

    map.Rebuild(128);
    map.Rebuild(12);
    map.Rebuild(4);
    EXPECT_EQ(map.capacity, 64) << "larger, non-power-of-two and too-small capacities are ignored";

    // Eight slots are accepted because the four entries do not exceed the threshold of 4. The
    // entries are moved, not dropped, so the callback must stay silent.
    map.Rebuild(8);
    EXPECT_EQ(map.capacity, 8);
    EXPECT_EQ(map.growThreshold, 4);
    EXPECT_EQ(map.count, 4);
    for (int32_t key = 0; key < 4; ++key) EXPECT_EQ(map.Find(key)->value, key);
    EXPECT_TRUE(CallbackLog::seen.empty());
    ExpectWellFormed(map);
    map.Free();
}

TEST(PtrHashMap, FindsByPointerIdentity)
{
    std::vector<int> objects(200);
    PtrHashMap<int*, int*> map{};
    map.Init(16);
    for (int& object : objects) map.Insert(&object, &object);
    EXPECT_EQ(map.count, 200);
    for (int& object : objects) EXPECT_EQ(map.Find(&object)->value, &object);
    int outsider = 0;
    EXPECT_EQ(map.Find(&outsider), nullptr);
    for (size_t i = 0; i < objects.size(); i += 2) map.Remove(&objects[i]);
    EXPECT_EQ(map.count, 100);
    // Keys at even indices were removed, so exactly the odd ones may still be found, even though
    // the pointers lie only one int apart.
    for (size_t i = 0; i < objects.size(); ++i) EXPECT_EQ(map.Find(&objects[i]) != nullptr, i % 2 == 1) << i;
    ExpectWellFormed(map);
    map.Free();
}

// The empty text hashes to 0: it must be a key like any other.
TEST(StrHashMap, StoresTheEmptyText)
{
    StrHashMap<int> map{};
    map.Init(8);
    map.Insert("", 1);
    map.Insert("layer", 2);
    EXPECT_EQ(map.Find("")->value, 1);
    EXPECT_EQ(map.Find("")->hash, 1);
    map.Insert("", 3);
    EXPECT_EQ(map.count, 2);
    EXPECT_EQ(map.Find("")->value, 3);
    map.Remove("");
    EXPECT_EQ(map.Find(""), nullptr);
    EXPECT_EQ(map.Find("layer")->value, 2);
    map.Free();
}

TEST(StrHashMap, ComparesTextsNotPointers)
{
    std::vector<std::string> names;
    // All names are built before the first insert, so no reallocation of the vector moves the
    // texts whose pointers are handed to the map.
    for (int i = 0; i < 500; ++i) names.push_back("name_" + std::to_string(i));
    StrHashMap<int> map{};
    map.Init(8);
    for (int i = 0; i < 500; ++i) map.Insert(names[i].c_str(), i);
    for (int i = 0; i < 500; ++i) {
        const std::string copy = names[i];
        ASSERT_NE(map.Find(copy.c_str()), nullptr) << copy;
        EXPECT_EQ(map.Find(copy.c_str())->value, i);
    }
    EXPECT_EQ(map.Find("name_500"), nullptr);
    ExpectWellFormed(map);
    map.Free();
}
