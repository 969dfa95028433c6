/*
 * Walks a chosen stretch of an array to search, fold, copy or rewrite it, by plain comparison or
 * by a script function's answers. A HeldWalk turns the raw arguments into an array and a range,
 * and the loops ask it for elements by step. The searches go through FirstAnswering or FirstEqual,
 * the mapping and filtering builtins hand a lambda to MapWalk, and array_reduce,
 * array_contains_ext and the reversals run their own loops. The range is fixed at the start while
 * the length is read again at each step, so a callback can shorten a walk but not lengthen it.
 */
#include "stdlib/arrays/array_walks.h"

#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/padded_arguments.h"
#include "core/values/value_compare.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "stdlib/calls/script_callback.h"
#include "stdlib/ranges/walk_range.h"

#include <utility>

namespace {

// A walk over the range arguments at `rangeArgument` and after, holding the array throughout.
class HeldWalk {
public:
    // rangeArgument is the index of the offset, with the count right after it, because builtins
    // put a differing number of arguments in front: with 2, args[2] is the offset and args[3] the
    // count. A missing offset counts as 0 and a missing count as the full length. Without an array
    // in argument 0 the range keeps its default and Valid() is false, so callers test that first.
    HeldWalk(RValue* args, int argc, int rangeArgument, bool mutableArray)
    {
        array_ = ArgArray(args, 0, mutableArray);
        if (array_ == nullptr) return;
        // The reference is taken before any callback can run; array_ is a bare pointer and would
        // dangle if the script dropped the last variable holding the array.
        RValueAssign(&held_.value, &args[0]);
        const double length = array_->length;
        const double offset = argc > rangeArgument ? ArgReal(args, rangeArgument) : 0;
        const double count = argc > rangeArgument + 1 ? ArgReal(args, rangeArgument + 1) : length;
        range_ = WalkRange_Of(array_->length, offset, count, length);
    }

    bool Valid() const { return array_ != nullptr; }
    const WalkRange& Range() const { return range_; }

    // The element at the step's position, or null once the array no longer has that position.
    RValue* At(int64_t step) const
    {
        // The range is the one computed at the start but the length is the current one: when a
        // callback cuts five elements to three, the step for position 3 gives null. A pointer from
        // here is good only until script code runs again.
        const int64_t position = range_.At(step);
        return position >= 0 && position < array_->length ? &array_->elements[position] : nullptr;
    }

    RefDynamicArrayOfRValue* Array() const { return array_; }

private:
    RefDynamicArrayOfRValue* array_ = nullptr;
    RValueSlot held_;
    WalkRange range_{0, 0, false};
};

// Calls the function with a copy of the element and its position; the answer lands in `answer`.
void CallWith(KWObjectBase* self, KWObjectBase* other, const RValue* function, const RValue* element,
              int64_t position, RValueSlot* answer)
{
    // The function is given the address of this copy and not one inside the array, whose storage a
    // callback may resize.
    RValueSlot copy(element);
    RValue where = RValue_Real(double(position));
    RValue* arguments[] = {&copy.value, &where};
    // An earlier answer is released before it is overwritten, and undefined is what remains when
    // no script call is installed.
    RValueFree(&answer->value);
    answer->value = RValue_Undefined();
    ScriptCallback_Call(self, other, &answer->value, 2, function, arguments);
}

bool Equal(const RValue* element, const RValue* value) { return RValue_Compare(element, value, MathEpsilon, false) == 0; }

// The walk of array_all, array_any and array_find_index: the first position whose answer is
// `wanted`, or -1.
int64_t FirstAnswering(KWObjectBase* self, KWObjectBase* other, RValue* args, int argc, bool wanted)
{
    HeldWalk walk(args, argc, 2, false);
    const RValue* function = walk.Valid() ? ArgMethod(args, 1, true) : nullptr;
    // -2 says that no walk took place, -1 that one ended without a match. Callers test only for 0
    // or more, so both count as not found.
    if (function == nullptr) return -2;
    const RValue method = *function;
    for (int64_t step = 0; step < walk.Range().count; ++step) {
        const RValue* element = walk.At(step);
        if (element == nullptr) break;
        RValueSlot answer;
        CallWith(self, other, &method, element, walk.Range().At(step), &answer);
        // Gives the position in the array and not the step, and later elements get no call.
        if (RValueToBool(&answer.value) == wanted) return walk.Range().At(step);
    }
    return -1;
}

// Searches for a counterexample: the first false answer makes the result false. An empty range
// holds none, so the result stays true.
void F_ArrayAll(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args)
{
    RValueSetBool(&result, true);
    if (FirstAnswering(self, other, args, argc, false) >= 0) RValueSetBool(&result, false);
}

void F_ArrayAny(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args)
{
    RValueSetBool(&result, false);
    if (FirstAnswering(self, other, args, argc, true) >= 0) RValueSetBool(&result, true);
}

// The result starts at -1 and only a real position replaces it, so the -2 of a walk that never
// began does not reach the script.
void F_ArrayFindIndex(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args)
{
    RValueSetReal(&result, -1);
    const int64_t found = FirstAnswering(self, other, args, argc, true);
    if (found >= 0) RValueSetReal(&result, double(found));
}

// The first position holding a value equal to argument 1, or -1.
int64_t FirstEqual(RValue* args, int argc)
{
    HeldWalk walk(args, argc, 2, false);
    if (!walk.Valid()) return -1;
    for (int64_t step = 0; step < walk.Range().count; ++step) {
        // No script function is called in this loop, so the array keeps the length the range was
        // computed from.
        if (Equal(walk.At(step), &args[1])) return walk.Range().At(step);
    }
    return -1;
}

void F_ArrayContains(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    RValueSetBool(&result, FirstEqual(args, argc) >= 0);
}

void F_ArrayGetIndex(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    RValueSetReal(&result, double(FirstEqual(args, argc)));
}

bool EqualsAny(const RValue* element, const RefDynamicArrayOfRValue* values)
{
    for (int32_t i = 0; i < values->length; ++i) {
        if (Equal(element, &values->elements[i])) return true;
    }
    return false;
}

void F_ArrayContainsExt(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    RValueSetBool(&result, false);
    // The range begins at argument 3 here, since argument 2 is the flag that asks for all the
    // values.
    HeldWalk walk(args, argc, 3, false);
    const RefDynamicArrayOfRValue* values = walk.Valid() ? ArgArray(args, 1, false) : nullptr;
    if (values == nullptr) return;
    // With no values to look for the answer is true at once, whatever the range holds.
    if (values->length == 0) return RValueSetBool(&result, true);
    const bool all = argc > 2 && ArgBool(args, 2);
    int64_t matched = 0;
    for (int64_t step = 0; step < walk.Range().count; ++step) {
        if (!EqualsAny(walk.At(step), values)) continue;
        // Without the flag a single element equal to any of the values settles the answer.
        if (!all) return RValueSetBool(&result, true);
        ++matched;
    }
    if (all) RValueSetBool(&result, matched == values->length);
}

// The mapping walks: every visited element's answer, handed to `keep` with the element and the
// step; a position the array no longer has ends the walk.
template <typename Keep>
void MapWalk(KWObjectBase* self, KWObjectBase* other, RValue* args, int argc, bool mutableArray, Keep keep)
{
    HeldWalk walk(args, argc, 2, mutableArray);
    const RValue* function = walk.Valid() ? ArgMethod(args, 1, true) : nullptr;
    if (function == nullptr) return;
    const RValue method = *function;
    for (int64_t step = 0; step < walk.Range().count; ++step) {
        const RValue* element = walk.At(step);
        if (element == nullptr) return;
        // This copy outlives the call, so keep receives the element as it was before the callback,
        // even if the script has overwritten or removed it.
        RValueSlot copy(element);
        RValueSlot answer;
        CallWith(self, other, &method, &copy.value, walk.Range().At(step), &answer);
        // A false from keep ends the walk early: array_copy_while stops so at the first refusal,
        // and the in-place builtins when the position to write is gone.
        if (!keep(walk, step, &copy.value, &answer.value)) return;
    }
}

void F_ArrayForeach(RValue&, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args)
{
    MapWalk(self, other, args, argc, false, [](const HeldWalk&, int64_t, const RValue*, const RValue*) { return true; });
}

void F_ArrayMap(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args)
{
    // The result is made an array before the walk, so an empty range still yields an empty array
    // and not a leftover value.
    Array_MakeEmpty(&result);
    int32_t stored = 0;
    MapWalk(self, other, args, argc, false, [&](const HeldWalk&, int64_t, const RValue*, const RValue* answer) {
        Array_SetValue(&result, answer, nullptr, stored++);
        return true;
    });
}

void F_ArrayMapExt(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args)
{
    RValueSetReal(&result, 0);
    double replaced = 0;
    MapWalk(self, other, args, argc, true, [&](const HeldWalk& walk, int64_t step, const RValue*, const RValue* answer) {
        // The callback has run since MapWalk fetched the element, so the position is looked up
        // again before it is written.
        RValue* element = walk.At(step);
        if (element == nullptr) return false;
        // Written at once, so later callbacks that read the array see the new values. Doubling 1,
        // 2, 3 leaves 2, 4, 6 and gives 3.
        RValueAssign(element, answer);
        ++replaced;
        return true;
    });
    RValueSetReal(&result, replaced);
}

void F_ArrayFilter(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args)
{
    Array_MakeEmpty(&result);
    int32_t stored = 0;
    MapWalk(self, other, args, argc, false, [&](const HeldWalk&, int64_t, const RValue* element, const RValue* answer) {
        // stored advances only for kept elements, so the result has no gaps: keeping 5 and 9 out
        // of 5, 8, 9 puts them at 0 and 1.
        if (RValueToBool(answer)) Array_SetValue(&result, element, nullptr, stored++);
        return true;
    });
}

// Kept elements are written from the range's start in the walk's direction.
void F_ArrayFilterExt(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args)
{
    RValueSetReal(&result, 0);
    int64_t kept = 0;
    MapWalk(self, other, args, argc, true, [&](const HeldWalk& walk, int64_t, const RValue* element, const RValue* answer) {
        if (!RValueToBool(answer)) return true;
        // kept never exceeds the current step, so a write cannot overtake elements still to be
        // visited. The array is not shortened: keeping the even numbers of 1, 2, 3, 4 leaves 2, 4,
        // 3, 4 and gives 2, the count a script needs to cut the rest.
        RValue* target = walk.At(kept);
        if (target == nullptr) return false;
        RValueAssign(target, element);
        ++kept;
        return true;
    });
    RValueSetReal(&result, double(kept));
}

void F_ArrayCopyWhile(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args)
{
    Array_MakeEmpty(&result);
    int32_t stored = 0;
    MapWalk(self, other, args, argc, false, [&](const HeldWalk&, int64_t, const RValue* element, const RValue* answer) {
        // The element that is refused is not stored, nor is anything after it.
        if (!RValueToBool(answer)) return false;
        Array_SetValue(&result, element, nullptr, stored++);
        return true;
    });
}

void F_ArrayReduce(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args)
{
    HeldWalk walk(args, argc, 3, false);
    const RValue* function = walk.Valid() ? ArgMethod(args, 1, true) : nullptr;
    // With an empty range the result is left as it came, even when an initial value was passed.
    if (function == nullptr || walk.Range().count == 0) return;
    const RValue method = *function;
    RValueSlot accumulator;
    int64_t step = 0;
    if (argc > 2) {
        RValueAssign(&accumulator.value, &args[2]);
    } else {
        // Without an initial value the first element seeds the accumulator and gets no call of its
        // own. Summing 1, 2, 3 makes two calls, 1 + 2 and 3 + 3, and gives 6; with an initial 10
        // it makes three and gives 16.
        RValueAssign(&accumulator.value, walk.At(0));
        step = 1;
    }
    for (; step < walk.Range().count; ++step) {
        const RValue* element = walk.At(step);
        // A shrunken array ends the fold, and what was accumulated so far becomes the result.
        if (element == nullptr) break;
        RValueSlot copy(element);
        RValue where = RValue_Real(double(walk.Range().At(step)));
        RValue* arguments[] = {&accumulator.value, &copy.value, &where};
        RValueSlot answer;
        ScriptCallback_Call(self, other, &answer.value, 3, &method, arguments);
        // The swap hands the new answer to the accumulator without a copy and leaves the old value
        // in the slot that goes out of scope.
        std::swap(accumulator.value, answer.value);
    }
    RValueAssign(&result, &accumulator.value);
}

// Builds a new array of the range alone. With a count of 3, place 2 receives step 0, place 1 step
// 1 and place 0 step 2.
void F_ArrayReverse(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    HeldWalk walk(args, argc, 1, false);
    if (!walk.Valid()) return;
    Array_MakeEmpty(&result);
    const int64_t count = walk.Range().count;
    // From the last place down: the first write sizes the result once.
    for (int64_t place = count; place-- > 0;) Array_SetValue(&result, walk.At(count - 1 - place), nullptr, int32_t(place));
}

void F_ArrayReverseExt(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    RValueSetReal(&result, 0);
    HeldWalk walk(args, argc, 1, true);
    if (!walk.Valid()) return;
    const int64_t count = walk.Range().count;
    // Swaps pairs from both ends towards the middle: with a count of 5, steps 0 and 4, then 1 and
    // 3, while step 2 stays. Going past count / 2 would swap them back.
    for (int64_t k = 0; k < count / 2; ++k) std::swap(*walk.At(k), *walk.At(count - 1 - k));
    RValueSetReal(&result, double(count));
}

}  // namespace

// The number given to WithArguments covers the arguments that the functions read without testing
// argc, here 0 and 1; later ones are read only after such a test.
void Array_RegisterWalkBuiltins()
{
    Builtin_Register("array_find_index", WithArguments<2, F_ArrayFindIndex>, -1);
    Builtin_Register("array_get_index", WithArguments<2, F_ArrayGetIndex>, -1);
    Builtin_Register("array_contains", WithArguments<2, F_ArrayContains>, -1);
    Builtin_Register("array_contains_ext", WithArguments<2, F_ArrayContainsExt>, -1);
    Builtin_Register("array_any", WithArguments<2, F_ArrayAny>, -1);
    Builtin_Register("array_all", WithArguments<2, F_ArrayAll>, -1);
    Builtin_Register("array_foreach", WithArguments<2, F_ArrayForeach>, -1);
    Builtin_Register("array_reduce", WithArguments<2, F_ArrayReduce>, -1);
    Builtin_Register("array_filter", WithArguments<2, F_ArrayFilter>, -1);
    Builtin_Register("array_filter_ext", WithArguments<2, F_ArrayFilterExt>, -1);
    Builtin_Register("array_map", WithArguments<2, F_ArrayMap>, -1);
    Builtin_Register("array_map_ext", WithArguments<2, F_ArrayMapExt>, -1);
    Builtin_Register("array_copy_while", WithArguments<2, F_ArrayCopyWhile>, -1);
}

void Array_RegisterReverseBuiltins()
{
    Builtin_Register("array_reverse", WithArguments<1, F_ArrayReverse>, -1);
    Builtin_Register("array_reverse_ext", WithArguments<1, F_ArrayReverseExt>, -1);
}
