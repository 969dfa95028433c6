// Value copy and release (the cost of every variable access) and string concatenation.
#include "core/memory/memory_manager.h"
#include "core/text/shared_text.h"
#include "core/text/text_routines.h"
#include "core/values/value_copy.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {


// The caller owns the string value returned and has to release it; the benchmarks below do so
// directly or by handing it to a helper that does.
RValue StringValue(const char* text)
{
    RValue value = RValue_Real(0);
    RValueInitString(&value, text);
    return value;
}

// Takes over `source` and releases it after the loop, so callers pass a freshly made value and
// keep no use of it. Each iteration pairs one copy with one release, and the time reported covers
// both.
void CopyAndRelease(benchmark::State& state, RValue source)
{
    for (auto _ : state) {
        RValue copy = source;
        RValueCopy(&copy, &source);
        benchmark::DoNotOptimize(copy);
        RValueRelease(&copy);
    }
    RValueRelease(&source);
}

// Takes over both values, as CopyAndRelease does. One iteration is two assignments, so the time
// reported is for the pair.
void AssignAlternating(benchmark::State& state, RValue first, RValue second)
{
    // Starts as a number so that the first assignment has an initialised value to replace; from
    // then on each one replaces the other value.
    RValue slot = RValue_Real(0);
    for (auto _ : state) {
        RValueAssign(&slot, &first);
        RValueAssign(&slot, &second);
        benchmark::DoNotOptimize(slot);
    }
    RValueRelease(&slot);
    RValueRelease(&first);
    RValueRelease(&second);
}

void BM_CopyReleaseNumber(benchmark::State& state) { CopyAndRelease(state, RValue_Real(42)); }
void BM_CopyReleaseString(benchmark::State& state) { CopyAndRelease(state, StringValue("player_name")); }
void BM_AssignNumbers(benchmark::State& state) { AssignAlternating(state, RValue_Real(1), RValue_Real(2)); }
void BM_AssignStrings(benchmark::State& state) { AssignAlternating(state, StringValue("a"), StringValue("b")); }

void BM_TextConcat(benchmark::State& state)
{
    std::string left(static_cast<size_t>(state.range(0)), 'l'), right(static_cast<size_t>(state.range(0)), 'r');
    for (auto _ : state) {
        char* joined = TextConcat(left.c_str(), right.c_str());
        benchmark::DoNotOptimize(joined);
        // Freed inside the loop, so the time includes releasing the joined text as well as making
        // it.
        MemoryManager_Free(joined);
    }
    // The argument is the length of each side, so Arg(8) counts 16 bytes per iteration, terminator
    // left out.
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}

// What the string + operator costs: join two texts and make the result a new string value.
void BM_ConcatIntoStringValue(benchmark::State& state)
{
    RValue left = StringValue("score: "), right = StringValue("12345"), result = RValue_Real(0);
    for (auto _ : state) {
        char* joined = TextConcat(left.text->text, right.text->text);
        // `result` lives across iterations: from the second on, this replaces the string set the
        // time before, and one release after the loop is enough.
        RValueSetString(&result, joined);
        MemoryManager_Free(joined);
        benchmark::DoNotOptimize(result);
    }
    RValueRelease(&result);
    RValueRelease(&left);
    RValueRelease(&right);
}

}  // namespace

BENCHMARK(BM_CopyReleaseNumber);
BENCHMARK(BM_CopyReleaseString);
BENCHMARK(BM_AssignNumbers);
BENCHMARK(BM_AssignStrings);
BENCHMARK(BM_TextConcat)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_ConcatIntoStringValue);
