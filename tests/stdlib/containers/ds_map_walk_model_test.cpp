// Script walks of ds maps against a model of the map's keys: seeded random maps over keys that
// compare equal but are different keys (0 and -0, 1 and "1", numbers within the precision, the
// infinities) and NaN keys of several payloads, each added more than once; random programs of
// walks in both directions, walks nested inside them whole or broken off, and additions and
// deletions between the steps. Each walk is checked against the model's keys.
#include "stdlib/containers/ds_map.h"

#include "core/memory/memory_manager.h"

#include "ds_builtin_call.h"
#include "error_capture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

// A namespace of its own, as the names of these helpers are common in the unity build.
namespace ds_map_walk_model {

class DsMapWalkModelTest : public DsCollectorTest {
protected:
    void SetUp() override
    {
        DsCollectorTest::SetUp();
        Ds_RegisterOnce();
    }
};

double NanOfPayload(uint64_t payload)
{
    const uint64_t bits = 0x7FF8000000000000ull | payload;
    double number;
    std::memcpy(&number, &bits, sizeof number);
    return number;
}

// The keys a map may hold. Twin keys are NaNs: every add of one stores a new entry.
class KeyPool {
public:
    KeyPool()
    {
        for (const double number : {NanOfPayload(0), NanOfPayload(0x123), -NanOfPayload(0), NanOfPayload(1)}) AddNumber(number, true);
        for (const double number : {0.0, -0.0, 1.0, 1.000000001, 1e-9, HUGE_VAL, -HUGE_VAL, 249.0, 38.0, 2.0, 3.0, 1e300})
            AddNumber(number, false);
        for (const char* text : {"1", "0", "k215", "38", "249", "inf", "a", "b", "NaN", ""}) {
            RValue value;
            value.flags = 0;
            RValueInitString(&value, text);
            keys_.push_back(value);
            twin_.push_back(false);
        }
    }
    ~KeyPool()
    {
        for (RValue& key : keys_) RValueFree(&key);
    }
    KeyPool(const KeyPool&) = delete;
    KeyPool& operator=(const KeyPool&) = delete;

    int Size() const { return int(keys_.size()); }
    const RValue& Key(int index) const { return keys_[size_t(index)]; }
    bool IsTwin(int index) const { return twin_[size_t(index)]; }

    // The pool key of the very bits (or text) of a key a walk handed out; -1 for none.
    int IndexOf(const RValue& key) const
    {
        for (int i = 0; i < Size(); ++i) {
            const RValue& pooled = keys_[size_t(i)];
            if (RValueKind(&pooled) != RValueKind(&key)) continue;
            if (RValueKind(&key) == ValueKind_String ? TextOf(&pooled) == TextOf(&key) : pooled.i64 == key.i64) return i;
        }
        return -1;
    }

private:
    void AddNumber(double number, bool twin)
    {
        keys_.push_back(Real(number));
        twin_.push_back(twin);
    }

    std::vector<RValue> keys_;
    std::vector<bool> twin_;
};

// The entries of the map by pool key: a twin key's count is the adds of it, any other key's 0 or 1.
class Model {
public:
    explicit Model(const KeyPool& pool) : pool_(pool) {}

    void Add(int key)
    {
        int& count = counts_[key];
        count = pool_.IsTwin(key) ? count + 1 : 1;
    }
    // A NaN key finds no entry, so its delete changes nothing.
    void Delete(int key)
    {
        if (!pool_.IsTwin(key)) counts_.erase(key);
    }
    int Count(int key) const
    {
        const auto found = counts_.find(key);
        return found != counts_.end() ? found->second : 0;
    }
    int Entries() const
    {
        int entries = 0;
        for (const auto& [key, count] : counts_) entries += count;
        return entries;
    }
    const std::map<int, int>& Counts() const { return counts_; }

private:
    const KeyPool& pool_;
    std::map<int, int> counts_;
};

struct Direction {
    const char* first;
    const char* step;
};

constexpr Direction kForward = {"ds_map_find_first", "ds_map_find_next"};
constexpr Direction kBackward = {"ds_map_find_last", "ds_map_find_previous"};

// An undisturbed walk visits every key once, and one or more of the entries of a twin key.
void ExpectVisitsEveryKey(const Model& model, const std::vector<int>& visited, const std::string& what)
{
    std::map<int, int> times;
    for (const int key : visited) ++times[key];
    for (const auto& [key, count] : model.Counts()) {
        const int seen = times.count(key) != 0 ? times[key] : 0;
        EXPECT_TRUE(seen >= 1 && seen <= count) << what << ": key " << key << " of " << count << " entries visited " << seen << " times";
    }
    for (const auto& [key, seen] : times) EXPECT_GT(model.Count(key), 0) << what << ": key " << key << " is no key of the map";
}

// A random program of walks over one map, checked against the model.
class WalkProgram {
public:
    WalkProgram(const KeyPool& pool, Model& model, const RValue& map, std::mt19937& random)
        : pool_(pool), model_(model), map_(map), random_(random)
    {
    }

    int RandomKey() { return std::uniform_int_distribution<int>(0, pool_.Size() - 1)(random_); }
    bool Chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(random_) < percent; }

    void Add(int key)
    {
        CallDs(Chance(50) ? "ds_map_add" : "ds_map_set", {map_, pool_.Key(key), Real(key)});
        model_.Add(key);
    }

    // The keys the walk visits, stepping `inside` after each key; a walk gives up after `most`.
    template <typename Inside>
    std::vector<int> Walk(const Direction& direction, size_t most, Inside inside)
    {
        std::vector<int> visited;
        RValue key = CallDs(direction.first, {map_});
        while (!IsUndefined(key) && visited.size() < most) {
            const int index = pool_.IndexOf(key);
            EXPECT_GE(index, 0) << "a key the map was never given";
            visited.push_back(index);
            if (!inside(index)) break;
            RValue next = CallDs(direction.step, {map_, key});
            RValueFree(&key);
            key = next;
        }
        RValueFree(&key);
        return visited;
    }

    std::vector<int> WholeWalk(const Direction& direction)
    {
        return Walk(direction, size_t(model_.Entries()) + 1, [](int) { return true; });
    }

    // Walks inside walks, up to `depth` deep, each broken off at a random step or at a NaN or
    // run out; every walk visits what its undisturbed walk visits, in the same order.
    void Nested(const Direction& direction, int depth)
    {
        const std::vector<int> alone = WholeWalk(direction);
        const int breakAt = Chance(30) ? -1 : std::uniform_int_distribution<int>(0, model_.Entries())(random_);
        const bool breakAtTwin = Chance(30);
        int steps = 0;
        std::vector<int> visited = Walk(direction, alone.size() + 1, [&](int key) {
            if (depth > 0 && Chance(40)) Nested(Chance(50) ? kForward : kBackward, depth - 1);
            return steps++ != breakAt && !(breakAtTwin && pool_.IsTwin(key) && Chance(50));
        });
        EXPECT_TRUE(std::equal(visited.begin(), visited.end(), alone.begin(), alone.begin() + std::min(visited.size(), alone.size())))
            << "a walk with walks inside it goes as alone";
        EXPECT_LE(visited.size(), alone.size());
    }

    // Adds and deletes keys between the steps, the walk's own key too at times: the walk ends,
    // and hands out only keys the map holds when it hands them out. A walk whose own key stays
    // visits every key held from its start to its end once.
    void Changing(const Direction& direction, bool deletesItsKey)
    {
        std::map<int, int> heldThroughout = model_.Counts();
        int changes = 0;
        const size_t bound = size_t(model_.Entries() + 1) * 8 + 64;
        std::vector<int> visited = Walk(direction, bound, [&](int key) {
            EXPECT_GT(model_.Count(key), 0) << "handed out key " << key << " which the map does not hold";
            if (changes < 40 && Chance(50)) {
                ++changes;
                const int changed = deletesItsKey && Chance(30) ? key : RandomKey();
                if (Chance(60) || (changed == key && !deletesItsKey)) {
                    Add(changed);
                } else {
                    CallDs("ds_map_delete", {map_, pool_.Key(changed)});
                    model_.Delete(changed);
                    heldThroughout.erase(changed);
                }
            }
            return true;
        });
        EXPECT_LT(visited.size(), bound) << "the walk ends";
        if (deletesItsKey) return;
        Model throughout(pool_);
        for (const auto& [key, count] : heldThroughout) {
            for (int i = 0; i < count; ++i) throughout.Add(key);
        }
        std::map<int, int> times;
        for (const int key : visited) ++times[key];
        for (const auto& [key, count] : heldThroughout) {
            EXPECT_GE(times[key], 1) << "key " << key << " held throughout was skipped";
            EXPECT_LE(times[key], pool_.IsTwin(key) ? model_.Count(key) : 1) << "key " << key;
        }
    }

private:
    const KeyPool& pool_;
    Model& model_;
    const RValue& map_;
    std::mt19937& random_;
};

TEST_F(DsMapWalkModelTest, EveryWalkVisitsTheModelsKeysAndEnds)
{
    KeyPool pool;
    std::mt19937 random(126);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int buckets = std::vector<int>{1, 2, 4, 16, 256}[size_t(round % 5)];
        const RValue map = CallDs("ds_map_create", {Real(buckets)});
        Model model(pool);
        WalkProgram program(pool, model, map, random);
        const int adds = std::uniform_int_distribution<int>(0, 60)(random);
        for (int i = 0; i < adds; ++i) program.Add(program.Chance(30) ? program.RandomKey() % 4 : program.RandomKey());
        ASSERT_EQ(Called("ds_map_size", {map}).get()->real, model.Entries());

        CDS_Map* stored = DsMap_FromIndex(int32_t(map.real));
        int entries = 0;
        for (const DsMapNode* node = stored->First(); node != nullptr; node = stored->After(node)) ++entries;
        EXPECT_EQ(entries, model.Entries()) << "the runner's own walk meets every entry";
        ExpectVisitsEveryKey(model, program.WholeWalk(kForward), "forward");
        ExpectVisitsEveryKey(model, program.WholeWalk(kBackward), "backward");

        for (int walk = 0; walk < 3; ++walk) program.Nested(program.Chance(50) ? kForward : kBackward, 3);
        program.Changing(program.Chance(50) ? kForward : kBackward, false);
        ExpectVisitsEveryKey(model, program.WholeWalk(kForward), "forward after changes");
        program.Changing(program.Chance(50) ? kForward : kBackward, true);
        ExpectVisitsEveryKey(model, program.WholeWalk(kBackward), "backward after changes");
        CallDs("ds_map_destroy", {map});
    }
}

// The maps the faults were found with: keys added between two NaN twins share their bucket, and
// a walk from the first twin went on from the last one past them.
TEST_F(DsMapWalkModelTest, KeysBetweenTwoNaNTwinsAreWalked)
{
    KeyPool pool;
    Text k215("k215");
    std::mt19937 random(1);
    for (const RValue& between : {Real(249), k215.value}) {
        const RValue map = CallDs("ds_map_create", {});
        CallDs("ds_map_add", {map, Real(NAN), Real(1)});
        CallDs("ds_map_add", {map, between, Real(2)});
        CallDs("ds_map_add", {map, Real(NAN), Real(3)});
        Model model(pool);
        model.Add(pool.IndexOf(Real(NAN)));
        model.Add(pool.IndexOf(Real(NAN)));
        model.Add(pool.IndexOf(between));
        WalkProgram program(pool, model, map, random);
        for (const Direction& direction : {kForward, kBackward}) {
            const std::vector<int> visited = program.WholeWalk(direction);
            EXPECT_EQ(visited.size(), 2u) << direction.first;
            ExpectVisitsEveryKey(model, visited, direction.first);
        }
        CallDs("ds_map_destroy", {map});
    }
}

// Twins read from the text forms lie side by side and keep their order through a write and a
// read; the colon form's repeated key is found as its first entry.
TEST_F(DsMapWalkModelTest, TwinsReadFromTextLieTogetherInTheirOrder)
{
    CDS_Map map(1);
    const RValue nan = Real(NAN), one = Real(1);
    Text between("between");
    for (int i = 0; i < 5; ++i) {
        const RValue value = Real(i);
        map.Add(&nan, &value);
        map.Add(i == 2 ? &between.value : &one, &value);
    }
    ASSERT_EQ(map.Size(), 7);
    char* text = map.Write();
    CDS_Map read(1);
    ASSERT_TRUE(read.Read(text));
    MemoryManager_Free(text);
    std::vector<std::string> order;
    for (const DsMapNode* node = read.First(); node != nullptr; node = read.After(node)) {
        const bool isNan = RValueKind(&node->pair.key) == ValueKind_Number && std::isnan(node->pair.key.real);
        order.push_back((isNan ? "NaN " : "key ") + std::to_string(int(node->pair.value.real)));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"NaN 0", "NaN 1", "NaN 2", "NaN 3", "NaN 4", "key 0", "key 2"}));

    // Real tokens are the high hexadecimal digits of the bits: "4" is 2, "1" and "3" are tiny.
    ASSERT_TRUE(read.Read("0:4:1,1:6B:2,0:4:3"));
    ASSERT_EQ(read.Size(), 3);
    const RValue two = Real(2);
    EXPECT_EQ(read.Find(&two)->value.i64, int64_t{1} << 60) << "the first entry of a repeated key";
    int visited = 0;
    for (DsMapPair* pair = read.FindFirst(); pair != nullptr && visited < 10; pair = read.FindNext(&pair->key)) ++visited;
    EXPECT_EQ(visited, 2);
}

}  // namespace ds_map_walk_model
