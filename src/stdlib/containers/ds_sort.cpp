/*
 * Sorts an array of values in place, or an array of row numbers by the keys those rows select.
 * Each entry point fills the shared Context before calling qsort, because the comparators take
 * their tolerance, direction and key array from there.
 */
#include "stdlib/containers/ds_sort.h"

#include "core/values/value_compare.h"

#include <cstdlib>

namespace {

// qsort's comparator takes no context; the sorts run on the main thread one at a time.
struct SortContext {
    const RValue* keys;
    int32_t stride;
    int32_t direction;
    double tolerance;
};

thread_local SortContext Context;

int CompareValues(const void* a, const void* b)
{
    return RValue_Compare(static_cast<const RValue*>(a), static_cast<const RValue*>(b), Context.tolerance, false) *
           Context.direction;
}

int CompareRows(const void* a, const void* b)
{
    // The product is taken in 64 bits because a row number times the stride can pass int32: row
    // 70000 with stride 40000 is index 2800000000.
    const RValue* left = &Context.keys[int64_t{*static_cast<const int32_t*>(a)} * Context.stride];
    const RValue* right = &Context.keys[int64_t{*static_cast<const int32_t*>(b)} * Context.stride];
    return RValue_Compare(left, right, Context.tolerance, false) * Context.direction;
}

}  // namespace

void DsSort_Values(RValue* values, int32_t count, int32_t direction)
{
    if (count < 2) return;
    Context = {nullptr, 0, direction, DsTolerance()};
    std::qsort(values, static_cast<size_t>(count), sizeof(RValue), CompareValues);
}

void DsSort_Rows(int32_t* rows, int32_t count, const RValue* keys, int32_t stride, int32_t direction)
{
    if (count < 2) return;
    Context = {keys, stride, direction, DsTolerance()};
    std::qsort(rows, static_cast<size_t>(count), sizeof(int32_t), CompareRows);
}
