// The ds containers against the standard containers on the same keys and values. Each benchmark
// times the ds operation and the standard container doing the same work in paired rounds:
// "ds_ns" and "std_ns" per operation or cell, and "vs_std" the ds time over the standard time.
// A map made without a size keeps its 256 buckets by design (the iteration order follows the
// bucket count), so at 100,000 keys its chains are long.
#include "core/memory/memory_manager.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "stdlib/containers/ds_grid.h"
#include "stdlib/containers/ds_grid_access.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_teardown.h"
#include "support/paired_counters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace {


// Both sides in paired rounds, each unit of work `itemsPerUnit` operations or cells.
template <typename DsWork, typename StdWork>
void Compare(benchmark::State& state, int64_t itemsPerUnit, DsWork dsWork, StdWork stdWork)
{
    const PairedTimes times = PairedRoundsOf(state, Repeated(dsWork), Repeated(stdWork));
    ReportSideTime(state, "ds_ns", times.a, 1e9 / double(itemsPerUnit));
    ReportSideTime(state, "std_ns", times.b, 1e9 / double(itemsPerUnit));
    ReportSpread(state, "vs_std", RatioSpread(times.a, times.b));
}

struct Keys {
    std::vector<RValue> values;
    std::vector<double> numbers;
    std::vector<std::string> texts;
    ~Keys()
    {
        for (RValue& value : values) RValueFree(&value);
    }
};

// Number keys 0 .. n-1, or text keys "k0" .. "k{n-1}".
void MakeKeys(Keys* keys, int64_t count, bool text)
{
    for (int64_t i = 0; i < count; ++i) {
        RValue value = RValue_Real(double(i));
        if (text) {
            keys->texts.push_back("k" + std::to_string(i));
            RValueInitString(&value, keys->texts.back().c_str());
        }
        keys->values.push_back(value);
        keys->numbers.push_back(double(i));
    }
}

// range(0): key count; range(1): 1 for text keys; range(2): 1 for a map made with n buckets.
void MapSetThenFind(benchmark::State& state)
{
    const int64_t count = state.range(0);
    const bool text = state.range(1) != 0;
    const int32_t buckets = state.range(2) != 0 ? int32_t(count) : kDsMapDefaultBuckets;
    Keys keys;
    MakeKeys(&keys, count, text);
    const RValue one = RValue_Real(1);
    Compare(
        state, count * 2,
        [&] {
            CDS_Map map(buckets);
            for (const RValue& key : keys.values) map.Set(&key, &one, nullptr);
            for (const RValue& key : keys.values) benchmark::DoNotOptimize(map.Find(&key));
        },
        [&] {
            if (text) {
                std::unordered_map<std::string, double> map;
                for (const std::string& key : keys.texts) map[key] = 1;
                for (const std::string& key : keys.texts) benchmark::DoNotOptimize(map.find(key));
            } else {
                std::unordered_map<double, double> map;
                for (double key : keys.numbers) map[key] = 1;
                for (double key : keys.numbers) benchmark::DoNotOptimize(map.find(key));
            }
        });
}

// The text form of a map of `count` keys, all of a NaN's bits or the numbers 0 .. count-1.
std::string MapText(int64_t count, bool nanKeys)
{
    CDS_Map map;
    for (int64_t i = 0; i < count; ++i) {
        const RValue key = RValue_Real(nanKeys ? std::nan("") : double(i)), value = RValue_Real(double(i));
        map.Add(&key, &value);
    }
    char* text = map.Write();
    std::string kept = text;
    MemoryManager_Free(text);
    return kept;
}

// ds_map_read of a text of NaN keys, each of which the read stores anew, against a text of as
// many different number keys: per key, the NaNs cost what other keys cost however many there are.
void MapReadNanKeys(benchmark::State& state)
{
    const int64_t count = state.range(0);
    const std::string nanText = MapText(count, true), numberText = MapText(count, false);
    CDS_Map map;
    const PairedTimes times = PairedRoundsOf(state, Repeated([&] { map.Read(nanText.c_str()); }),
                                             Repeated([&] { map.Read(numberText.c_str()); }));
    ReportSideTime(state, "nan_ns", times.a, 1e9 / double(count));
    ReportSideTime(state, "numbers_ns", times.b, 1e9 / double(count));
    ReportSpread(state, "nan_over_numbers", RatioSpread(times.a, times.b));
}

// Texts of `blocks` blocks of five bytes; block b of key i differs from "aaaaa" by the CRC's
// generator polynomial when bit b of i is set, so all 2^blocks keys share one CRC. As plain keys,
// the same texts with their first block holding the key's number instead, so their CRCs differ.
std::string KeyText(uint32_t i, int blocks, bool sharingOneCrc)
{
    static constexpr unsigned char kGenerator[5] = {0x41, 0x06, 0x71, 0xDB, 0x01};
    std::string text(size_t(blocks) * 5, 'a');
    for (int b = 0; b < blocks && sharingOneCrc; ++b) {
        if (((i >> b) & 1) == 0) continue;
        for (size_t j = 0; j < 5; ++j) text[size_t(b) * 5 + j] = char('a' ^ kGenerator[j]);
    }
    if (!sharingOneCrc) text.replace(0, 10, std::to_string(1000000000 + i));
    return text;
}

std::string TextKeysMapText(int blocks, bool sharingOneCrc)
{
    CDS_Map map;
    for (uint32_t i = 0; i < (1u << blocks); ++i) {
        RValue key = RValue_Real(0);
        RValueInitString(&key, KeyText(i, blocks, sharingOneCrc).c_str());
        const RValue value = RValue_Real(double(i));
        map.Add(&key, &value);
        RValueFree(&key);
    }
    char* text = map.Write();
    std::string kept = text;
    MemoryManager_Free(text);
    return kept;
}

// ds_map_read of a text of 2^15 keys forged to share one CRC (a save file or a JSON text may be
// made so) against as many keys of the same length and different CRCs.
void MapReadKeysSharingOneCrc(benchmark::State& state)
{
    constexpr int kBlocks = 15;
    const std::string forged = TextKeysMapText(kBlocks, true), plain = TextKeysMapText(kBlocks, false);
    CDS_Map map;
    const PairedTimes times =
        PairedRoundsOf(state, Repeated([&] { map.Read(forged.c_str()); }), Repeated([&] { map.Read(plain.c_str()); }));
    ReportSideTime(state, "forged_ns", times.a, 1e9 / double(1u << kBlocks));
    ReportSideTime(state, "plain_ns", times.b, 1e9 / double(1u << kBlocks));
    ReportSpread(state, "forged_over_plain", RatioSpread(times.a, times.b));
}

void ListAdd(benchmark::State& state)
{
    constexpr int64_t kCount = 100000;
    Compare(
        state, kCount,
        [] {
            CDS_List list;
            for (int64_t i = 0; i < kCount; ++i) {
                const RValue value = RValue_Real(double(i));
                list.Add(&value);
            }
        },
        [] {
            std::vector<double> list;
            for (int64_t i = 0; i < kCount; ++i) list.push_back(double(i));
            benchmark::DoNotOptimize(list.data());
        });
}

void ListFindIndexInTheMiddle(benchmark::State& state)
{
    constexpr int64_t kCount = 10000;
    CDS_List list;
    std::vector<double> numbers;
    for (int64_t i = 0; i < kCount; ++i) {
        const RValue value = RValue_Real(double(i));
        list.Add(&value);
        numbers.push_back(double(i));
    }
    const RValue middle = RValue_Real(kCount / 2);
    Compare(
        state, 1, [&] { benchmark::DoNotOptimize(list.FindIndex(&middle)); },
        [&] { benchmark::DoNotOptimize(std::find(numbers.begin(), numbers.end(), middle.real)); });
}

constexpr int32_t kGridSide = 1000;

// A 1,000 x 1,000 grid of reals and the same cells in a vector, column-major as the grid's.
struct Grids {
    Grids() : handle(DsGrid_Create(kGridSide, kGridSide)), cells(size_t(kGridSide) * kGridSide, 0.0)
    {
        grid = DsGrid_Find(handle);
        const RValue half = RValue_Real(0.5);
        grid->Clear(&half);
        std::fill(cells.begin(), cells.end(), 0.5);
    }
    ~Grids() { Ds_DestroyAll(); }
    double& At(int32_t x, int32_t y) { return cells[size_t(x) + size_t(y) * kGridSide]; }

    int32_t handle;
    CDS_Grid* grid;
    std::vector<double> cells;
};

void GridAddRegion(benchmark::State& state)
{
    Grids grids;
    const RValue one = RValue_Real(1);
    Compare(
        state, 100 * 100, [&] { grids.grid->RegionOp(DsGridOp_Add, 200, 200, 299, 299, &one); },
        [&] {
            for (int32_t x = 200; x < 300; ++x)
                for (int32_t y = 200; y < 300; ++y) grids.At(x, y) += 1;
        });
}

void GridGetMaxOfRegion(benchmark::State& state)
{
    Grids grids;
    RValue best = RValue_Real(0);
    Compare(
        state, 100 * 100, [&] { grids.grid->GetMax(&best, 200, 200, 299, 299); },
        [&] {
            double max = grids.At(200, 200);
            for (int32_t x = 200; x < 300; ++x)
                for (int32_t y = 200; y < 300; ++y) max = std::max(max, grids.At(x, y));
            benchmark::DoNotOptimize(max);
        });
}

void GridSetDisk(benchmark::State& state)
{
    Grids grids;
    const RValue two = RValue_Real(2);
    constexpr double kRadius = 7.5;
    Compare(
        state, 16 * 16, [&] { grids.grid->DiskOp(DsGridOp_Set, 500, 500, kRadius, &two); },
        [&] {
            for (int32_t x = 492; x <= 508; ++x)
                for (int32_t y = 492; y <= 508; ++y)
                    if (kRadius * kRadius >= double((x - 500) * (x - 500) + (y - 500) * (y - 500))) grids.At(x, y) = 2;
        });
}

// The fog of war's step: a 15 x 15 stencil copied cell by cell around a centre that moves one
// cell per step, through the checked read and write of compiled code's grid access.
void GridFogStencil(benchmark::State& state)
{
    Grids grids;
    const int32_t stencil = DsGrid_Create(15, 15);
    std::vector<double> stencilCells(15 * 15, 1.0);
    const RValue one = RValue_Real(1);
    DsGrid_Find(stencil)->Clear(&one);
    int32_t centre = 10;
    RValue cell = RValue_Real(0);
    Compare(
        state, 15 * 15,
        [&] {
            for (int32_t i = 0; i < 15; ++i)
                for (int32_t j = 0; j < 15; ++j) {
                    DsGrid_ReadCell(&cell, stencil, i, j, true);
                    DsGrid_WriteCell(grids.handle, centre - 7 + i, 300 - 7 + j, &cell, true);
                }
            centre = centre >= kGridSide - 10 ? 10 : centre + 1;
        },
        [&] {
            for (int32_t i = 0; i < 15; ++i)
                for (int32_t j = 0; j < 15; ++j) {
                    const int32_t x = centre - 7 + i, y = 300 - 7 + j;
                    if (x >= 0 && x < kGridSide && y >= 0 && y < kGridSide) grids.At(x, y) = stencilCells[size_t(i + 15 * j)];
                }
        });
}

}  // namespace

BENCHMARK(MapSetThenFind)
    ->ArgsProduct({{1000, 100000}, {0, 1}, {0, 1}})
    ->ArgNames({"keys", "text", "sized"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(MapReadNanKeys)->Arg(10000)->Arg(40000)->ArgName("keys")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(MapReadKeysSharingOneCrc)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ListAdd)->Iterations(1);
BENCHMARK(ListFindIndexInTheMiddle)->Iterations(1);
BENCHMARK(GridAddRegion)->Iterations(1);
BENCHMARK(GridGetMaxOfRegion)->Iterations(1);
BENCHMARK(GridSetDisk)->Iterations(1);
BENCHMARK(GridFogStencil)->Iterations(1);
