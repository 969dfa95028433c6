/*
 * Checks the builtins that treat an array as a collection: shuffles, distinct values, unions and
 * intersections. Shuffled results are sorted before they are compared, because the order is random
 * and the test is about which elements were taken. Where the random numbers themselves matter, the
 * generator is seeded again so that two runs can be compared.
 */
#include "stdlib/arrays/array_test_support.h"

#include "core/runtime/random.h"
#include "error_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

class ArraySetsTest : public ArrayBuiltinTest {
protected:
    // Takes its argument by value, so sorting does not disturb the caller's numbers.
    static Numbers Sorted(Numbers numbers)
    {
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }
};

}  // namespace

TEST_F(ArraySetsTest, ShufflesPermuteTheirRange)
{
    const RValue source = MakeNumbers({1, 2, 3, 4, 5});
    EXPECT_EQ(Sorted(Contents(Call("array_shuffle", {source, N(1), N(3)}))), (Numbers{2, 3, 4}));
    // A negative length walks down from the offset: positions 3 and 2, which hold 4 and 3.
    EXPECT_EQ(Sorted(Contents(Call("array_shuffle", {source, N(3), N(-2)}))), (Numbers{3, 4}));
    EXPECT_EQ(Contents(source), (Numbers{1, 2, 3, 4, 5})) << "the source is unchanged";
    // NaN for offset and length selects the whole array, as if both were left out.
    const double nan = std::nan("");
    EXPECT_EQ(Sorted(Contents(Call("array_shuffle", {source, N(nan), N(nan)}))), (Numbers{1, 2, 3, 4, 5}));
    EXPECT_EQ(Contents(Call("array_shuffle", {source, N(0), N(0)})), Numbers{});

    const RValue one = MakeNumbers({7, 8});
    Random_SetSeed(3);
    // There is nothing to move in a range of one, yet the draws still happen and shift later
    // random numbers. The next number must therefore be the 17th after the seed.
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
    EXPECT_EQ(Contents(Call("array_unique", {MakeNumbers({1, 2, 1, 3, 2})})), (Numbers{1, 2, 3}));
    // Values this close count as equal, and the first one met is kept.
    EXPECT_EQ(Contents(Call("array_unique", {MakeNumbers({1, 1.000001})})), (Numbers{1}));
    EXPECT_EQ(Contents(Call("array_unique", {MakeNumbers({})})), Numbers{});
    const RValue inPlace = MakeNumbers({1, 2, 1, 3});
    // Answers the number of distinct values and packs them at the front without shortening the
    // array. The last 3 is the old fourth element.
    EXPECT_EQ(Call("array_unique_ext", {inPlace}).real, 3);
    EXPECT_EQ(Contents(inPlace), (Numbers{1, 2, 3, 3}));
    EXPECT_EQ(Contents(Call("array_union", {MakeNumbers({1, 2}), MakeNumbers({2, 3}), MakeNumbers({3, 4})})), (Numbers{1, 2, 3, 4}));
    // The repeated 2 appears once, and the order follows the first array, not the {3, 2} of the
    // last.
    EXPECT_EQ(Contents(Call("array_intersection", {MakeNumbers({1, 2, 2, 3}), MakeNumbers({2, 3, 4}), MakeNumbers({3, 2})})),
              (Numbers{2, 3}));
    ErrorsShown shown;
    // Declared outside the lambda so the answer can be checked after the error: a bad argument
    // still yields an empty array.
    RValue result{};
    EXPECT_TRUE(Mentions(ErrorsOf([&] { result = Call("array_intersection", {MakeNumbers({1, 2}), N(5)}); }),
                         "argument 1 is not an array"));
    EXPECT_EQ(Contents(result), Numbers{});
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { Call("array_union", {MakeNumbers({1})}); }),
                           "array_union :: needs at least 2 arguments to operate on"));
}
