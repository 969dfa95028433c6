/*
 * Tests CDS_Map itself: the order of its buckets, how equal keys are matched, replaced and
 * removed, and the separate index that lookups use. Iteration goes through FindFirst and FindNext,
 * or their backward pair, which are given a key and must find its place again, so several tests
 * pin down what happens when keys compare equal. Others compute hashes or read the table's masks
 * and slot chains to check the layout directly. The handle-based helpers that build maps from C++
 * entries are covered as well.
 */
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_map_producers.h"

#include "ds_test_support.h"
#include "error_capture.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

class DsMapTest : public DsTest {};

// The keys in iteration order, as text.
std::vector<std::string> KeysInOrder(const CDS_Map& map)
{
    std::vector<std::string> keys;
    for (DsMapPair* pair = map.FindFirst(); pair != nullptr; pair = map.FindNext(&pair->key)) {
        // Numbers are cut to int, so this suits tests with whole keys; 1.000000001 would also read
        // "1".
        keys.push_back(RValueKind(&pair->key) == ValueKind_String ? TextOf(&pair->key) : std::to_string(int(pair->key.real)));
    }
    return keys;
}

}  // namespace

TEST_F(DsMapTest, IterationFollowsTheBucketsOfTheHash)
{
    CDS_Map map;
    Text a("a"), b("b");
    const RValue one = Real(1), two = Real(2);
    map.Add(&a.value, &one);
    map.Add(&one, &one);
    map.Add(&b.value, &one);
    map.Add(&two, &one);
    // Buckets are walked from low to high, and inside one bucket in the order of insertion: "b"
    // and 2 share bucket 6, and "b" was added first.
    EXPECT_EQ(KeysInOrder(map), (std::vector<std::string>{"b", "2", "1", "a"})) << "buckets 6, 6, 22, 188";
    EXPECT_EQ(TextOf(&map.FindLast()->key), "a");
    EXPECT_EQ(map.FindNext(&a.value), nullptr) << "after the last key";
    const RValue absent = Real(77);
    // A key the map does not hold has no successor; the walk ends rather than starting over.
    EXPECT_EQ(map.FindNext(&absent), nullptr);
    EXPECT_EQ(map.FindPrevious(&b.value), nullptr);
    EXPECT_TRUE(IsReal(&map.FindPrevious(&one)->key, 2));
}

TEST_F(DsMapTest, EqualKeysThatHashApartAreTwoKeys)
{
    CDS_Map map;
    const RValue one = Real(1), close = Real(1.000000001), value = Real(5);
    EXPECT_TRUE(map.Add(&one, &value));
    EXPECT_TRUE(map.Add(&close, &value));
    EXPECT_EQ(map.Size(), 2);
    // Add refuses a key only when the hash and the comparison both match. 1 and 1.000000001
    // compare equal but hash apart, so both were stored, while a second 1 is refused.
    EXPECT_FALSE(map.Add(&one, &value));
}

// A walk from each key to the next visits every key once and ends, whichever of two equal keys
// comes first: 1 beside "1", and numbers within the precision.
TEST_F(DsMapTest, AWalkOverKeysThatCompareEqualEnds)
{
    const RValue value = Real(5);
    Text textOne("1");
    const RValue one = Real(1), close = Real(1.000000001);
    struct Case {
        const RValue* first;
        const RValue* second;
    } cases[] = {{&one, &textOne.value}, {&textOne.value, &one}, {&one, &close}, {&close, &one}};
    // Each pair is added in both orders, because a step that searched by comparison alone could
    // find the earlier key again and never get past it.
    for (const Case& row : cases) {
        CDS_Map map;
        ASSERT_TRUE(map.Add(row.first, &value));
        ASSERT_TRUE(map.Add(row.second, &value));
        int visited = 0;
        // The limit of 10 turns a circling walk into a wrong count instead of a test that never
        // ends.
        for (DsMapPair* pair = map.FindFirst(); pair != nullptr && visited < 10; pair = map.FindNext(&pair->key)) ++visited;
        EXPECT_EQ(visited, 2);
        visited = 0;
        for (DsMapPair* pair = map.FindLast(); pair != nullptr && visited < 10; pair = map.FindPrevious(&pair->key)) ++visited;
        EXPECT_EQ(visited, 2);
    }
}

TEST_F(DsMapTest, SetReplacesAnEqualKeyInPlace)
{
    CDS_Map map;
    const RValue realOne = Real(1), intOne = Typed(ValueKind_Int32, 1), first = Real(10), second = Real(20);
    Text later("later");
    map.Set(&realOne, &first, nullptr);
    map.Set(&later.value, &first, nullptr);
    Held previous;
    // Int 1 matches the entry stored under real 1, so the size stays 2, the old value 10 goes to
    // previous, and the entry takes over the int key.
    map.Set(&intOne, &second, &previous.value);
    EXPECT_TRUE(IsReal(&previous.value, 10));
    EXPECT_EQ(map.Size(), 2);
    EXPECT_EQ(RValueKind(&map.FindFirst()->key), ValueKind_Int32) << "the entry keeps its place, with the new key";
    ASSERT_NE(map.Find(&realOne), nullptr) << "the stored hash is the real's";
    EXPECT_TRUE(IsReal(&map.Find(&realOne)->value, 20));
}

TEST_F(DsMapTest, AssignRehashesIntoTheTargetsBuckets)
{
    CDS_Map source;
    for (int i = 0; i < 100; ++i) {
        const RValue key = Real(i), value = Real(i * 2);
        source.Add(&key, &value);
    }
    // The target has 16 buckets, so the position of a copied key must come from its hash and the
    // target's own mask.
    CDS_Map target(16);
    EXPECT_EQ(target.table.mask, 15);
    target.Assign(&source);
    EXPECT_EQ(target.Size(), 100);
    uint32_t previousBucket = 0;
    for (DsMapPair* pair = target.FindFirst(); pair != nullptr; pair = target.FindNext(&pair->key)) {
        // Recomputes the bucket with the target's mask. Going through the buckets in order, it may
        // repeat but never fall; entries left in the source's layout would jump back.
        const uint32_t bucket = RValue_Hash(&pair->key) & 15;
        EXPECT_GE(bucket, previousBucket);
        previousBucket = bucket;
        EXPECT_TRUE(IsReal(&pair->value, pair->key.real * 2));
    }
}

TEST_F(DsMapTest, BucketCountsRoundUpToAPowerOfTwoWithinBounds)
{
    // A mask is the bucket count minus one: 3 is rounded up to 4 buckets and gives mask 3, -5 and
    // 0 give a single bucket, and 1 << 30 is cut to 1 << 20 buckets.
    for (auto [asked, mask] : {std::pair{-5, 0}, {0, 0}, {3, 3}, {256, 255}, {1 << 30, (1 << 20) - 1}}) {
        CDS_Map map(asked);
        EXPECT_EQ(map.table.mask, mask) << asked;
    }
}

TEST_F(DsMapTest, CreateDsMapKeepsTheFirstOfARepeatedKey)
{
    // An entry with a text stores the text and ignores its number, so "status" holds "done"; a
    // null text means the number is the value.
    const DsMapEntry entries[] = {{"id", 1, nullptr}, {"status", 0, "done"}, {"id", 2, nullptr}};
    const int32_t handle = CreateDsMap(entries);
    CDS_Map* map = DsMap_FromIndex(handle);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 2);
    Text id("id"), status("status");
    EXPECT_TRUE(IsReal(&map->Find(&id.value)->value, 1));
    EXPECT_EQ(TextOf(&map->Find(&status.value)->value), "done");

    EXPECT_TRUE(DsMap_AddRealChecked(handle, "size", 3));
    EXPECT_TRUE(DsMap_AddBoolChecked(handle, "ok", true));
    // The result tells whether the map and the key could be used, not whether anything was stored:
    // "id" keeps 1 instead of 9.
    EXPECT_TRUE(DsMap_AddRealChecked(handle, "id", 9)) << "a valid map, though the key stays";
    EXPECT_TRUE(IsReal(&map->Find(&id.value)->value, 1));
    EXPECT_FALSE(DsMap_AddRealChecked(handle, nullptr, 1));
    EXPECT_FALSE(DsMap_AddRealChecked(handle + 1, "x", 1));
    EXPECT_FALSE(DsMap_AddBoolChecked(-1, "x", true));
    DsMap_Destroy(handle);
    EXPECT_FALSE(DsMap_AddRealChecked(handle, "x", 1)) << "a destroyed map takes nothing";
}

TEST_F(DsMapTest, AnIllegalKeyKindIsReportedAndStored)
{
    CDS_Map map;
    const RValue key = Typed(ValueKind_Null), value = Real(1);
    ErrorsShown shown;
    // The error is a report, not a refusal: the pair is stored all the same.
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { map.Set(&key, &value, nullptr); }), "Illegal key type for ds_map"));
    EXPECT_EQ(map.Size(), 1);
}

TEST_F(DsMapTest, ReplaceAndDeleteTouchOnlyTheirKey)
{
    CDS_Map map;
    const RValue one = Real(1), two = Real(2), ten = Real(10), twenty = Real(20);
    EXPECT_FALSE(map.Replace(&one, &ten)) << "an absent key is added";
    EXPECT_TRUE(map.Replace(&one, &twenty));
    EXPECT_TRUE(IsReal(&map.Find(&one)->value, 20));
    map.Add(&two, &ten);
    map.Delete(&one);
    // Deleting the same key again finds nothing and must leave the other entry alone.
    map.Delete(&one);
    EXPECT_FALSE(map.Exists(&one));
    EXPECT_TRUE(map.Exists(&two));
    EXPECT_EQ(map.Size(), 1);
}

// A lookup by the stored key's own string record and one by another record of the same text find
// the same pair; another text finds none.
TEST_F(DsMapTest, AKeyIsFoundByItsOwnRecordAndByAnEqualText)
{
    CDS_Map map;
    Text key("key7"), copy("key7"), other("key8");
    const RValue value = Real(7);
    map.Add(&key.value, &value);
    // Both lookups must be non-null before they are compared, as two failed ones would be equal
    // too.
    ASSERT_NE(map.Find(&key.value), nullptr);
    ASSERT_NE(map.Find(&copy.value), nullptr);
    EXPECT_EQ(map.Find(&key.value), map.Find(&copy.value));
    EXPECT_EQ(map.Find(&other.value), nullptr);
}

// Lookups go through an index that grows with the map and is emptied by a clear; whatever the
// bucket count, every key present is found by an equal text and no removed one is, also when new
// entries take the storage of removed ones.
TEST_F(DsMapTest, EveryKeyIsFoundWhileTheMapGrowsLosesKeysAndIsCleared)
{
    constexpr int kKeys = 3000;
    // The key text is built anew in each call, so a lookup must match by content and not by the
    // stored string record.
    const auto add = [](CDS_Map& map, const char* prefix, int i, double value) {
        Text key((prefix + std::to_string(i)).c_str());
        const RValue number = Real(value);
        return map.Add(&key.value, &number);
    };
    const auto valueOf = [](const CDS_Map& map, const char* prefix, int i) {
        Text key((prefix + std::to_string(i)).c_str());
        const DsMapPair* pair = map.Find(&key.value);
        // The values stored in this test are never negative, so -1 can only mean that the key is
        // absent.
        return pair != nullptr ? pair->value.real : -1.0;
    };
    // One bucket puts all keys into a single iteration chain and 256 spreads them; lookups have to
    // work the same in both.
    for (int32_t buckets : {1, 256}) {
        CDS_Map map(buckets);
        for (int i = 0; i < kKeys; ++i) add(map, "key", i, i);
        for (int i = 0; i < kKeys; i += 3) {
            Text key(("key" + std::to_string(i)).c_str());
            map.Delete(&key.value);
        }
        // The loop above removed every third key, 1000 of 3000, and this puts back as many under
        // other names, so the size returns to 3000.
        for (int i = 0; i < kKeys / 3; ++i) add(map, "new", i, i);
        EXPECT_EQ(map.Size(), kKeys);
        for (int i = 0; i < kKeys; ++i) {
            EXPECT_EQ(valueOf(map, "key", i), i % 3 == 0 ? -1.0 : i) << buckets << " key" << i;
            if (i < kKeys / 3) {
                EXPECT_EQ(valueOf(map, "new", i), i) << buckets << " new" << i;
            }
        }
        map.Clear();
        EXPECT_EQ(valueOf(map, "key", 1), -1.0);
        // Each add must report a new key, which fails if the clear left an old entry findable. The
        // values are now i + 1, so a leftover value would show as well.
        for (int i = 0; i < kKeys; ++i) EXPECT_TRUE(add(map, "key", i, i + 1)) << buckets << " key" << i;
        for (int i = 0; i < kKeys; ++i) EXPECT_EQ(valueOf(map, "key", i), i + 1) << buckets << " key" << i;
    }
}

namespace {

// Texts of `blocks` blocks of five bytes; block b of key i differs from "aaaaa" by the CRC's
// generator polynomial when bit b of i is set, so all 2^blocks keys share one CRC.
std::string KeySharingOneCrc(uint32_t i, int blocks)
{
    static constexpr unsigned char kGenerator[5] = {0x41, 0x06, 0x71, 0xDB, 0x01};
    // All keys have the same length. Adding a multiple of the generator leaves a CRC unchanged
    // only between texts of equal length.
    std::string text(size_t(blocks) * 5, 'a');
    for (int b = 0; b < blocks; ++b) {
        // For i = 5, binary 101, blocks 0 and 2 are changed and the others stay "aaaaa".
        if (((i >> b) & 1) == 0) continue;
        // The callers pass the text on through c_str(), so a zero byte would cut it short; none
        // arises, as no byte of the table equals 'a'.
        for (size_t j = 0; j < 5; ++j) text[size_t(b) * 5 + j] = char('a' ^ kGenerator[j]);
    }
    return text;
}

}  // namespace

// Keys forged to share one CRC (which places them in one bucket, walked in insertion order) still
// spread over the lookup index: a lookup passes a few nodes, not every key of that CRC.
TEST_F(DsMapTest, KeysForgedToShareOneCrcSpreadOverTheIndex)
{
    constexpr int kBlocks = 12;
    constexpr uint32_t kKeys = 1u << kBlocks;
    CDS_Map map;
    Text first(KeySharingOneCrc(0, kBlocks).c_str());
    for (uint32_t i = 0; i < kKeys; ++i) {
        Text key(KeySharingOneCrc(i, kBlocks).c_str());
        // Proves the premise first: without equal hashes the chain lengths below would show
        // nothing about forged keys.
        ASSERT_EQ(RValue_Hash(&key.value), RValue_Hash(&first.value)) << "key " << i << " shares the CRC";
        const RValue value = Real(i);
        ASSERT_TRUE(map.Add(&key.value, &value));
    }
    int32_t longest = 0;
    // slotMask is the last slot's index, so the loop includes it. Each chain is followed through
    // nextOfSlot, the links of the lookup index, not those of the iteration order.
    for (int32_t slot = 0; slot <= map.table.slotMask; ++slot) {
        int32_t chain = 0;
        for (const DsMapNode* node = map.table.slots[slot]; node != nullptr; node = node->nextOfSlot) ++chain;
        longest = std::max(longest, chain);
    }
    // There are 4096 keys; an index that chose slots by the CRC alone would hang them all on one
    // chain.
    EXPECT_LE(longest, 12);
    uint32_t walked = 0;
    // Each value is its key's insertion number, so counting up along the walk checks order and
    // completeness together.
    for (DsMapPair* pair = map.FindFirst(); pair != nullptr; pair = map.FindNext(&pair->key)) EXPECT_EQ(pair->value.real, walked++);
    EXPECT_EQ(walked, kKeys) << "one bucket, in insertion order";
    for (uint32_t i = 0; i < kKeys; ++i) {
        Text key(KeySharingOneCrc(i, kBlocks).c_str());
        const DsMapPair* pair = map.Find(&key.value);
        ASSERT_NE(pair, nullptr) << i;
        EXPECT_EQ(pair->value.real, i);
    }
}
