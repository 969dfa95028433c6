#include "stdlib/arrays/array_sets.h"

#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/padded_arguments.h"
#include "core/errors/script_error.h"
#include "core/runtime/random.h"
#include "core/values/value_compare.h"
#include "core/values/value_copy.h"
#include "stdlib/ranges/walk_range.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The range the optional arguments 1 and 2 give over the array.
WalkRange RangeArgs(const RefDynamicArrayOfRValue* array, int argc, const RValue* args)
{
    const double length = array->length;
    return WalkRange_Of(array->length, argc > 1 ? ArgReal(args, 1) : 0, argc > 2 ? ArgReal(args, 2) : length, length);
}

// The lowest position of the range: the span it covers, in index order.
int64_t SpanStart(const WalkRange& range) { return range.backwards ? range.start - range.count + 1 : range.start; }

// 8 × count exchanges of two drawn positions of the span (which may be the same).
void Permute(RValue* span, int64_t count)
{
    for (int64_t draw = 0; draw < count * 8; ++draw) {
        const int32_t a = Random_IntBelow(static_cast<int32_t>(count));
        const int32_t b = Random_IntBelow(static_cast<int32_t>(count));
        std::swap(span[a], span[b]);
    }
}

void F_ArrayShuffle(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    const RefDynamicArrayOfRValue* array = ArgArray(args, 0, false);
    if (array == nullptr) return;
    const WalkRange range = RangeArgs(array, argc, args);
    Array_MakeEmpty(&result);
    const int64_t first = SpanStart(range);
    for (int64_t i = range.count; i-- > 0;) Array_SetValue(&result, &array->elements[first + i], nullptr, int32_t(i));
    if (range.count > 0) Permute(result.array->elements, range.count);
}

void F_ArrayShuffleExt(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* array = ArgArray(args, 0, true);
    if (array == nullptr) return;
    const WalkRange range = RangeArgs(array, argc, args);
    if (range.count > 0) Permute(array->elements + SpanStart(range), range.count);
}

// The distinct values seen so far, keyed by RValueHash; a value is a duplicate when a member of
// its bucket compares equal under the maths epsilon. Each member carries a mark.
class DistinctValues {
public:
    // The member equal to the value, or null.
    int32_t* Find(const RValue* value)
    {
        auto bucket = buckets_.find(RValueHash(value));
        if (bucket == buckets_.end()) return nullptr;
        for (Member& member : bucket->second) {
            if (RValue_Compare(value, member.value, MathEpsilon, false) == 0) return &member.mark;
        }
        return nullptr;
    }

    // Adds the value (which must outlive the set) unless an equal one is there; true when added.
    bool Add(const RValue* value, int32_t mark)
    {
        if (Find(value) != nullptr) return false;
        buckets_[RValueHash(value)].push_back({value, mark});
        return true;
    }

private:
    struct Member {
        const RValue* value;
        int32_t mark;
    };
    std::unordered_map<int32_t, std::vector<Member>> buckets_;
};

// The distinct values of the range in walking order.
std::vector<const RValue*> DistinctOfRange(const RefDynamicArrayOfRValue* array, const WalkRange& range)
{
    DistinctValues seen;
    std::vector<const RValue*> kept;
    for (int64_t i = 0; i < range.count; ++i) {
        const RValue* element = &array->elements[range.At(i)];
        if (seen.Add(element, 0)) kept.push_back(element);
    }
    return kept;
}

void SetArrayOf(RValue& result, const std::vector<const RValue*>& values)
{
    Array_MakeEmpty(&result);
    for (size_t i = values.size(); i-- > 0;) Array_SetValue(&result, values[i], nullptr, int32_t(i));
}

void F_ArrayUnique(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    const RefDynamicArrayOfRValue* array = ArgArray(args, 0, false);
    if (array == nullptr) return;
    SetArrayOf(result, DistinctOfRange(array, RangeArgs(array, argc, args)));
}

// The distinct values are copied before they are written back, since writing may overwrite one
// that is still to be written.
void F_ArrayUniqueExt(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* array = ArgArray(args, 0, true);
    if (array == nullptr) return;
    const WalkRange range = RangeArgs(array, argc, args);
    const std::vector<const RValue*> distinct = DistinctOfRange(array, range);
    std::vector<RValue> copies(distinct.size(), RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined});
    for (size_t i = 0; i < distinct.size(); ++i) RValueAssign(&copies[i], distinct[i]);
    for (size_t i = 0; i < copies.size(); ++i) {
        RValueAssign(&array->elements[range.At(int64_t(i))], &copies[i]);
        RValueFree(&copies[i]);
    }
    RValueFree(&result);
    result = RValue_Real(double(copies.size()));
}

void F_ArrayUnion(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc < 2) return ScriptError("array_union :: needs at least 2 arguments to operate on");
    Array_MakeEmpty(&result);
    DistinctValues seen;
    std::vector<const RValue*> kept;
    for (int a = 0; a < argc; ++a) {
        const RefDynamicArrayOfRValue* array = ArgArray(args, a, false);
        if (array == nullptr) return;
        for (int32_t i = 0; i < array->length; ++i) {
            if (seen.Add(&array->elements[i], 0)) kept.push_back(&array->elements[i]);
        }
    }
    SetArrayOf(result, kept);
}

// Each distinct value of argument 1 is marked 1; argument i raises the marks it finds at i - 1 to
// i; then the values of argument 0 whose mark reached the last argument are kept, once each.
void F_ArrayIntersection(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc < 2) return ScriptError("array_intersection :: needs at least 2 arguments to operate on");
    Array_MakeEmpty(&result);
    DistinctValues marks;
    for (int a = 1; a < argc; ++a) {
        const RefDynamicArrayOfRValue* array = ArgArray(args, a, false);
        if (array == nullptr) return;
        for (int32_t i = 0; i < array->length; ++i) {
            const RValue* element = &array->elements[i];
            if (a == 1) {
                if (int32_t* mark = marks.Find(element)) *mark = 1;
                else marks.Add(element, 1);
            } else if (int32_t* mark = marks.Find(element); mark != nullptr && *mark == a - 1) {
                *mark = a;
            }
        }
    }
    const RefDynamicArrayOfRValue* first = ArgArray(args, 0, false);
    if (first == nullptr) return;
    std::vector<const RValue*> kept;
    for (int32_t i = 0; i < first->length; ++i) {
        int32_t* mark = marks.Find(&first->elements[i]);
        if (mark == nullptr || *mark != argc - 1) continue;
        kept.push_back(&first->elements[i]);
        *mark = -1;
    }
    SetArrayOf(result, kept);
}

}  // namespace

void Array_RegisterShuffleBuiltins()
{
    Builtin_Register("array_shuffle", WithArguments<1, F_ArrayShuffle>, -1);
    Builtin_Register("array_shuffle_ext", WithArguments<1, F_ArrayShuffleExt>, -1);
}

void Array_RegisterUniqueBuiltins()
{
    Builtin_Register("array_unique", WithArguments<1, F_ArrayUnique>, -1);
    Builtin_Register("array_unique_ext", WithArguments<1, F_ArrayUniqueExt>, -1);
}

void Array_RegisterSetBuiltins()
{
    Builtin_Register("array_union", F_ArrayUnion, -1);
    Builtin_Register("array_intersection", F_ArrayIntersection, -1);
}
