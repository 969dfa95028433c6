#include "stdlib/arrays/array_sort.h"

#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/padded_arguments.h"
#include "core/values/value_compare.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "stdlib/calls/script_callback.h"

#include <cstdlib>
#include <vector>

namespace {

int Ascending(const void* left, const void* right)
{
    return RValue_Compare(static_cast<const RValue*>(left), static_cast<const RValue*>(right), MathEpsilon, false);
}

int Descending(const void* left, const void* right) { return -Ascending(left, right); }

struct ScriptOrder {
    KWObjectBase* self;
    KWObjectBase* other;
    RValue function;

    // Negative: left first; positive: right first; a fractional answer such as 0.5 is equal.
    int32_t Compare(RValue* left, RValue* right) const
    {
        RValue* arguments[] = {left, right};
        RValue answer{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        ScriptCallback_Call(self, other, &answer, 2, &function, arguments);
        const int32_t order = RValueToInt32(&answer);
        RValueFree(&answer);
        return order;
    }
};

// A merge sort of positions into the held copies: whatever the script answers, it only reads and
// writes inside these vectors, and a script error thrown from a comparison unwinds through it
// with every copy still held exactly once.
void MergeSort(std::vector<size_t>& positions, std::vector<size_t>& scratch, size_t first, size_t end,
               std::vector<RValue>& values, const ScriptOrder& order)
{
    if (end - first < 2) return;
    const size_t middle = first + (end - first) / 2;
    MergeSort(positions, scratch, first, middle, values, order);
    MergeSort(positions, scratch, middle, end, values, order);
    size_t left = first, right = middle, out = first;
    while (left < middle && right < end) {
        const bool rightFirst = order.Compare(&values[positions[right]], &values[positions[left]]) < 0;
        scratch[out++] = rightFirst ? positions[right++] : positions[left++];
    }
    while (left < middle) scratch[out++] = positions[left++];
    while (right < end) scratch[out++] = positions[right++];
    for (size_t i = first; i < end; ++i) positions[i] = scratch[i];
}

// Holds references of the values for its scope: the copies a script sort works on.
struct HeldValues {
    std::vector<RValue> values;
    ~HeldValues()
    {
        for (RValue& value : values) RValueFree(&value);
    }
};

// The script sorts a private copy, each element's reference held, and the sorted copy replaces
// the elements only when the sort ends: a comparison that throws leaves the array as it was, and
// one that resizes the array meanwhile finds its elements where they were. The array itself is
// held, since the script may drop the variable that held it.
void SortWithScript(RValue* arrayValue, const ScriptOrder& order)
{
    HeldValues held;
    held.values.push_back(RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined});
    RValueAssign(&held.values[0], arrayValue);
    RefDynamicArrayOfRValue* array = arrayValue->array;
    HeldValues copies;
    const size_t count = static_cast<size_t>(array->length);
    copies.values.assign(count, RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined});
    std::vector<size_t> positions(count), scratch(count);
    for (size_t i = 0; i < count; ++i) {
        RValueAssign(&copies.values[i], &array->elements[i]);
        positions[i] = i;
    }
    MergeSort(positions, scratch, 0, count, copies.values, order);
    if (static_cast<size_t>(array->length) != count) return;
    for (size_t i = 0; i < count; ++i) RValueAssign(&array->elements[i], &copies.values[positions[i]]);
}

void F_ArraySort(RValue&, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    RefDynamicArrayOfRValue* array = ArgArray(args, 0, true);
    if (array == nullptr || array->length < 2) return;
    if (const RValue* function = ArgMethod(args, 1, false)) return SortWithScript(&args[0], {self, other, *function});
    std::qsort(array->elements, static_cast<size_t>(array->length), sizeof(RValue), ArgBool(args, 1) ? Ascending : Descending);
}

}  // namespace

void Array_RegisterSortBuiltin() { Builtin_Register("array_sort", WithArguments<2, F_ArraySort>, 2); }
