// The hot paths of compiled code on values: array element reads and writes (in place, and the
// copy-on-write clone of a shared array), value-to-text and text-to-number of numbers, and the
// arithmetic operators on mixed kinds.
#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/objects/kw_object_base.h"
#include "core/text/shared_text.h"
#include "core/text/text_buffer.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "core/values/value_operators.h"
#include "core/values/value_text.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int32_t kLength = 1024;

RValue Number(double number)
{
    RValue value;
    value.real = number;
    value.flags = 0;
    value.kind = ValueKind_Number;
    return value;
}

RValue Integer(uint32_t kind, int64_t number)
{
    RValue value;
    value.i64 = number;
    value.flags = 0;
    value.kind = kind;
    return value;
}

// An array value of kLength numbers with a single reference, owned by the current owner.
RValue NewArrayValue()
{
    RValue value = Integer(ValueKind_Undefined, 0);
    for (int32_t i = 0; i < kLength; ++i) {
        RValue element = Number(i);
        Array_SetValue(&value, &element, nullptr, i);
    }
    return value;
}

void ElementRead(benchmark::State& state)
{
    RValue array = NewArrayValue();
    RValue result = Number(0);
    int32_t index = 0;
    for (auto _ : state) {
        Array_GetValue(&result, &array, nullptr, index, false, false);
        benchmark::DoNotOptimize(result);
        index = (index + 7) & (kLength - 1);
    }
    delete array.array;
}
BENCHMARK(ElementRead);

void ElementWriteInPlace(benchmark::State& state)
{
    RValue array = NewArrayValue();
    RValue value = Number(3);
    int32_t index = 0;
    for (auto _ : state) {
        Array_SetValue(&array, &value, nullptr, index);
        index = (index + 7) & (kLength - 1);
    }
    delete array.array;
}
BENCHMARK(ElementWriteInPlace);

// Each write goes through a value that shares its array with another owner's value, so each one
// clones the whole array; the clone is deleted again outside the timing.
void ElementWriteCopyOnWrite(benchmark::State& state)
{
    KWObjectBase* owner = KWObjectBase::Allocate(0, ValueKind_Unset, ObjectKind_Struct, false);
    KWObjectBase* writer = KWObjectBase::Allocate(0, ValueKind_Unset, ObjectKind_Struct, false);
    CurrentArrayOwner = owner;
    RValue shared = NewArrayValue();
    RValue value = Number(3);
    CurrentArrayOwner = writer;
    for (auto _ : state) {
        RValue writable = shared;
        RValueCopy(&writable, &shared);
        Array_SetValue(&writable, &value, nullptr, 5);
        state.PauseTiming();
        delete writable.array;
        state.ResumeTiming();
    }
    CurrentArrayOwner = nullptr;
    delete shared.array;
    delete owner;
    delete writer;
}
BENCHMARK(ElementWriteCopyOnWrite);

void NumberToText(benchmark::State& state)
{
    const RValue numbers[] = {Number(42), Number(-2.25), Number(1e20), Number(0.1), Number(123456789)};
    TextBuffer text{};
    size_t at = 0;
    for (auto _ : state) {
        text.length = 0;
        RValueToText(&text, &numbers[at]);
        benchmark::DoNotOptimize(text.data);
        at = (at + 1) % std::size(numbers);
    }
    TextBuffer_Free(&text);
}
BENCHMARK(NumberToText);

void TextToNumber(benchmark::State& state)
{
    std::vector<RValue> texts;
    for (const char* text : {"42", "-2.25", "1e20", "0.1", "12abc", "0x1F"}) {
        RValue value = Number(0);
        RValueInitString(&value, text);
        texts.push_back(value);
    }
    size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RValueToReal(&texts[at]));
        at = (at + 1) % texts.size();
    }
    for (RValue& value : texts) RValueRelease(&value);
}
BENCHMARK(TextToNumber);

// The five operators on each pairing of the kinds compiled code meets most.
void MixedKindArithmetic(benchmark::State& state)
{
    const RValue rights[] = {Number(1.5), Integer(ValueKind_Int32, 3), Integer(ValueKind_Int64, 5)};
    const RValue starts[] = {Number(7), Integer(ValueKind_Int32, 7), Integer(ValueKind_Int64, 7)};
    for (auto _ : state) {
        for (const RValue& start : starts) {
            for (const RValue& right : rights) {
                RValue left = start;
                RValueAddAssign(&left, &right);
                RValueMulAssign(&left, &right);
                RValueSubAssign(&left, &right);
                RValueDivAssign(&left, &right);
                RValueModAssign(&left, &right);
                benchmark::DoNotOptimize(left);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * 45);
}
BENCHMARK(MixedKindArithmetic);

}  // namespace
