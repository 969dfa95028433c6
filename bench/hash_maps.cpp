// Map lookups with integer and text keys: the Robin Hood maps and the chained map side by side
// with std::unordered_map on the same keys, at sizes of a struct's members, a name table and a
// large id table. The chained map keeps its 512 buckets of the instance-id table, so its chains
// lengthen with the count by design.
#include "core/collections/chained_hash_map.h"
#include "core/collections/robin_hood_map.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Variable ids and instance ids start at 100000; spread them as a running game would.
std::vector<int32_t> IntKeys(int count)
{
    std::mt19937 random(42);
    std::vector<int32_t> keys;
    for (int32_t next = 100000; int(keys.size()) < count;) {
        next += 1 + int32_t(random() % 4);
        keys.push_back(next);
    }
    return keys;
}

std::vector<std::string> TextKeys(int count)
{
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i) keys.push_back("obj_enemy_variable_" + std::to_string(i * 7919));
    return keys;
}

// Lookups visit the keys in a shuffled order so that the caches see no stride.
template <typename Key>
std::vector<Key> Shuffled(std::vector<Key> keys)
{
    std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
    return keys;
}

void IntHashMapFind(benchmark::State& state)
{
    const std::vector<int32_t> keys = IntKeys(int(state.range(0)));
    IntHashMap<void*> map{};
    map.Init(8);
    for (int32_t key : keys) map.Insert(key, &map);
    const std::vector<int32_t> order = Shuffled(keys);
    for (auto _ : state)
        for (int32_t key : order) benchmark::DoNotOptimize(map.Find(key));
    state.SetItemsProcessed(state.iterations() * int64_t(order.size()));
    map.Free();
}

void StdUnorderedMapIntFind(benchmark::State& state)
{
    const std::vector<int32_t> keys = IntKeys(int(state.range(0)));
    std::unordered_map<int32_t, void*> map;
    for (int32_t key : keys) map.emplace(key, &map);
    const std::vector<int32_t> order = Shuffled(keys);
    for (auto _ : state)
        for (int32_t key : order) benchmark::DoNotOptimize(map.find(key));
    state.SetItemsProcessed(state.iterations() * int64_t(order.size()));
}

void CHashFind(benchmark::State& state)
{
    const std::vector<int32_t> keys = IntKeys(int(state.range(0)));
    CHash<void> map(512);
    for (int32_t key : keys) map.Add(key, &map);
    const std::vector<int32_t> order = Shuffled(keys);
    for (auto _ : state)
        for (int32_t key : order) benchmark::DoNotOptimize(map.Find(key));
    state.SetItemsProcessed(state.iterations() * int64_t(order.size()));
}

// Lookups use copies of the key texts, as a name arriving from a script would be.
void StrHashMapFind(benchmark::State& state)
{
    const std::vector<std::string> keys = TextKeys(int(state.range(0)));
    StrHashMap<void*> map{};
    map.Init(8);
    for (const std::string& key : keys) map.Insert(key.c_str(), &map);
    const std::vector<std::string> order = Shuffled(keys);
    for (auto _ : state)
        for (const std::string& key : order) benchmark::DoNotOptimize(map.Find(key.c_str()));
    state.SetItemsProcessed(state.iterations() * int64_t(order.size()));
    map.Free();
}

void StdUnorderedMapTextFind(benchmark::State& state)
{
    const std::vector<std::string> keys = TextKeys(int(state.range(0)));
    std::unordered_map<std::string_view, void*> map;
    for (const std::string& key : keys) map.emplace(key, &map);
    const std::vector<std::string> order = Shuffled(keys);
    for (auto _ : state)
        for (const std::string& key : order) benchmark::DoNotOptimize(map.find(std::string_view(key.c_str())));
    state.SetItemsProcessed(state.iterations() * int64_t(order.size()));
}

}  // namespace

BENCHMARK(IntHashMapFind)->Arg(16)->Arg(1000)->Arg(100000);
BENCHMARK(StdUnorderedMapIntFind)->Arg(16)->Arg(1000)->Arg(100000);
BENCHMARK(CHashFind)->Arg(16)->Arg(1000)->Arg(10000);
BENCHMARK(StrHashMapFind)->Arg(16)->Arg(1000)->Arg(100000);
BENCHMARK(StdUnorderedMapTextFind)->Arg(16)->Arg(1000)->Arg(100000);
