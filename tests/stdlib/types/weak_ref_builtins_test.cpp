/*
 * These tests make weak references through the script builtins, run a full collection, and ask
 * which targets are still there. Objects held as roots survive it, while one known only through
 * its weak reference does not. The other checks cover the range arguments of weak_ref_any_alive
 * and the errors for wrong arguments.
 */
#include "core/arrays/array_value.h"
#include "core/gc/collector_test_support.h"
#include "core/values/value_copy.h"
#include "script/code/compiled_calls.h"
#include "script/code/function_lookup.h"
#include "stdlib/maths/maths_module.h"

#include "error_capture.h"
#include "value_checks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class WeakRefBuiltinsTest : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        int32_t index;
        if (!Function_Find("random", &index)) Maths_RegisterBuiltins();
    }

    // The pointers are taken once the vector is complete and it does not grow afterwards, so they
    // stay valid during the call. An empty list makes a call with no arguments, which the tests of
    // argument counts rely on.
    static RValue Call(const char* name, std::vector<RValue> values)
    {
        std::vector<RValue*> pointers;
        for (RValue& value : values) pointers.push_back(&value);
        int32_t index = -1;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        CallBuiltinByIndex(nullptr, nullptr, &result, int32_t(values.size()), index, pointers.data());
        return result;
    }

    static RValue ArrayOf(std::vector<RValue> elements)
    {
        RValue array{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        Array_MakeEmpty(&array);
        for (size_t i = 0; i < elements.size(); ++i) Array_SetValue(&array, &elements[i], nullptr, int32_t(i));
        return array;
    }
};


}  // namespace

TEST_F(WeakRefBuiltinsTest, ReferencesFollowTheirTargetsThroughACollection)
{
    KWObjectBase* root = NewStruct();
    GcAddRoot(root);
    // Deliberately not made a root: the weak reference must not keep it alive.
    KWObjectBase* lost = NewStruct();
    const RValue alive = Call("weak_ref_create", {ObjectValue(root)});
    const RValue dead = Call("weak_ref_create", {ObjectValue(lost)});
    // The weak references are objects too, so they are rooted before the collection; otherwise
    // they could be collected themselves and there would be nothing to ask.
    GcAddRoot(alive.object);
    GcAddRoot(dead.object);
    CollectFully();
    EXPECT_TRUE(IsBool(Call("weak_ref_alive", {alive}), true));
    EXPECT_TRUE(IsBool(Call("weak_ref_alive", {dead}), false));
    EXPECT_TRUE(IsUndefined(Call("weak_ref_alive", {RValue_Real(3)})));

    // The dead reference is at index 0 and the living one at index 1, so each answer below tells
    // which entries the range covered.
    RValue both = ArrayOf({dead, alive});
    EXPECT_TRUE(IsBool(Call("weak_ref_any_alive", {both}), true));
    EXPECT_TRUE(IsBool(Call("weak_ref_any_alive", {both, RValue_Real(0), RValue_Real(1)}), false));
    // A negative offset does not count from the end: -1 with a count of 2 covers -1 and 0, which
    // leaves only the dead entry 0. Counting from the end would reach the living one and give
    // true.
    EXPECT_TRUE(IsBool(Call("weak_ref_any_alive", {both, RValue_Real(-1), RValue_Real(2)}), false));
    EXPECT_TRUE(IsUndefined(Call("weak_ref_any_alive", {both, RValue_Real(5)})));
    EXPECT_TRUE(IsUndefined(Call("weak_ref_any_alive", {both, RValue_Real(0), RValue_Real(0)})));
    EXPECT_TRUE(IsBool(Call("weak_ref_any_alive", {both, RValue_Real(1), RValue_Real(2147483647)}), true))
        << "offset + count past int32 is computed without wrapping";
    // In 32 bits this sum would wrap to 0; the range lies wholly before the array, so the answer
    // is undefined.
    EXPECT_TRUE(IsUndefined(Call("weak_ref_any_alive", {both, RValue_Real(-2147483648.0), RValue_Real(-2147483648.0)})));
    // The living reference comes first, yet the number after it makes the answer undefined, so the
    // search may not stop at the first living entry before the others are checked.
    RValue withNumber = ArrayOf({alive, RValue_Real(5)});
    EXPECT_TRUE(IsUndefined(Call("weak_ref_any_alive", {withNumber})));
    RValueFree(&both);
    RValueFree(&withNumber);
}

TEST_F(WeakRefBuiltinsTest, MisuseIsReported)
{
    ErrorsShown shown;
    RValue result{};
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { result = Call("weak_ref_create", {RValue_Real(1)}); }),
                           "invalid argument passed to weak_ref_create"));
    EXPECT_TRUE(IsUndefined(result));
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { Call("weak_ref_create", {}); }), "incorrect number of arguments to weak_ref_create"));
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { Call("weak_ref_alive", {}); }), "incorrect number of arguments to weak_ref_alive"));
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { Call("weak_ref_any_alive", {RValue_Real(1)}); }),
                           "first argument to weak_ref_any_alive is not an array"));
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { Call("weak_ref_any_alive", {}); }),
                           "incorrect number of arguments to weak_ref_any_alive"));
    RValue empty{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    Array_MakeEmpty(&empty);
    // Drops the result of the first call, so the check below judges what this call stored.
    result = RValue{};
    EXPECT_EQ(ErrorsOf([&] { result = Call("weak_ref_any_alive", {empty}); }), "") << "[] is an array of no element";
    EXPECT_TRUE(IsUndefined(result)) << "an empty range is no range of weak references";
    RValueFree(&empty);
}
