#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/code/compiled_calls.h"
#include "core/code/function_lookup.h"
#include "core/gc/collector_test_support.h"
#include "core/runtime/random.h"
#include "core/values/value_copy.h"
#include "stdlib/maths/maths_module.h"

#include "error_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

class ArraySetsTest : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        int32_t index;
        if (!Function_Find("random", &index)) Maths_RegisterBuiltins();
    }

    void TearDown() override
    {
        for (RValue& value : held_) RValueFree(&value);
        CollectorTest::TearDown();
    }

    RValue Make(std::vector<double> numbers)
    {
        RValue array{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        Array_MakeEmpty(&array);
        for (size_t i = 0; i < numbers.size(); ++i) {
            const RValue number = RValue_Real(numbers[i]);
            Array_SetValue(&array, &number, nullptr, int32_t(i));
        }
        held_.push_back(array);
        return array;
    }

    RValue Call(const char* name, std::vector<RValue> values)
    {
        std::vector<RValue*> pointers;
        for (RValue& value : values) pointers.push_back(&value);
        int32_t index = -1;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        CallBuiltinByIndex(nullptr, nullptr, &result, int32_t(values.size()), index, pointers.data());
        held_.push_back(result);
        return result;
    }

    static std::vector<double> Contents(const RValue& array)
    {
        std::vector<double> numbers;
        for (int32_t i = 0; array.array != nullptr && i < array.array->length; ++i)
            numbers.push_back(array.array->elements[i].real);
        return numbers;
    }

    static std::vector<double> Sorted(std::vector<double> numbers)
    {
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }

    std::vector<RValue> held_;
};

RValue N(double number) { return RValue_Real(number); }
using Numbers = std::vector<double>;

}  // namespace

TEST_F(ArraySetsTest, ShufflesPermuteTheirRange)
{
    const RValue source = Make({1, 2, 3, 4, 5});
    EXPECT_EQ(Sorted(Contents(Call("array_shuffle", {source, N(1), N(3)}))), (Numbers{2, 3, 4}));
    EXPECT_EQ(Sorted(Contents(Call("array_shuffle", {source, N(3), N(-2)}))), (Numbers{3, 4}));
    EXPECT_EQ(Contents(source), (Numbers{1, 2, 3, 4, 5})) << "the source is unchanged";
    const double nan = std::nan("");
    EXPECT_EQ(Sorted(Contents(Call("array_shuffle", {source, N(nan), N(nan)}))), (Numbers{1, 2, 3, 4, 5}));
    EXPECT_EQ(Contents(Call("array_shuffle", {source, N(0), N(0)})), Numbers{});

    const RValue one = Make({7, 8});
    Random_SetSeed(3);
    Call("array_shuffle_ext", {one, N(1), N(1)});
    const uint32_t after = Random_Next32();
    Random_SetSeed(3);
    for (int i = 0; i < 16; ++i) Random_Next32();
    EXPECT_EQ(after, Random_Next32()) << "a one-element range draws 16 numbers";
    EXPECT_EQ(Contents(one), (Numbers{7, 8}));

    Random_SetSeed(9);
    const Numbers first = Contents(Call("array_shuffle", {source}));
    Random_SetSeed(9);
    EXPECT_EQ(Contents(Call("array_shuffle", {source})), first) << "the same seed replays the shuffle";
}

TEST_F(ArraySetsTest, DistinctValues)
{
    EXPECT_EQ(Contents(Call("array_unique", {Make({1, 2, 1, 3, 2})})), (Numbers{1, 2, 3}));
    EXPECT_EQ(Contents(Call("array_unique", {Make({1, 1.000001})})), (Numbers{1}));
    EXPECT_EQ(Contents(Call("array_unique", {Make({})})), Numbers{});
    const RValue inPlace = Make({1, 2, 1, 3});
    EXPECT_EQ(Call("array_unique_ext", {inPlace}).real, 3);
    EXPECT_EQ(Contents(inPlace), (Numbers{1, 2, 3, 3}));
    EXPECT_EQ(Contents(Call("array_union", {Make({1, 2}), Make({2, 3}), Make({3, 4})})), (Numbers{1, 2, 3, 4}));
    EXPECT_EQ(Contents(Call("array_intersection", {Make({1, 2, 2, 3}), Make({2, 3, 4}), Make({3, 2})})),
              (Numbers{2, 3}));
    ErrorsShown shown;
    RValue result{};
    EXPECT_TRUE(Mentions(ErrorsOf([&] { result = Call("array_intersection", {Make({1, 2}), N(5)}); }),
                         "argument 1 is not an array"));
    EXPECT_EQ(Contents(result), Numbers{});
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { Call("array_union", {Make({1})}); }),
                           "array_union :: needs at least 2 arguments to operate on"));
}
