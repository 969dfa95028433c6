// Number-to-text throughput: shortest round-trip text and fixed significant digits over a mix
// of integers, short fractions, and full-precision values of every magnitude.
#include "core/text/number_text.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

std::vector<double> Values()
{
    std::vector<double> values;
    uint64_t bits = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 1024; ++i) {
        bits = bits * 6364136223846793005u + 1442695040888963407u;
        double random = std::bit_cast<double>(bits);
        switch (i % 4) {
        case 0: values.push_back(static_cast<double>(i * 37 - 5000)); break;
        case 1: values.push_back(i * 0.25 - 17.5); break;
        case 2: values.push_back(std::isfinite(random) ? random : 1.0 / i); break;
        default: values.push_back(1.0 / (i + 3)); break;
        }
    }
    return values;
}

void FormatAll(benchmark::State& state, int digits)
{
    std::vector<double> values = Values();
    char buffer[64];
    for (auto _ : state) {
        for (double value : values) benchmark::DoNotOptimize(FormatDouble(buffer, value, digits, sizeof buffer));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

void BM_FormatDoubleShortest(benchmark::State& state) { FormatAll(state, 0); }
void BM_FormatDoubleTwoDigits(benchmark::State& state) { FormatAll(state, 2); }
void BM_FormatDoubleSeventeenDigits(benchmark::State& state) { FormatAll(state, 17); }

}  // namespace

BENCHMARK(BM_FormatDoubleShortest);
BENCHMARK(BM_FormatDoubleTwoDigits);
BENCHMARK(BM_FormatDoubleSeventeenDigits);
