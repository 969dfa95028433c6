// The comparisons game code makes: each answers as the three-way comparison does, for plain numbers
// near and past the epsilon, NaN, and the kinds the general rules handle.
#include "game/statements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace {

RValue Int32(int32_t number) { return RValue{.i64 = number, .flags = 0, .kind = ValueKind_Int32}; }

TEST(GameComparisons, AnswerAsTheThreeWayComparison)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const double e = MathEpsilon;
    const RValue cases[][2] = {
        {RValue_Real(1), RValue_Real(1)},
        {RValue_Real(1), RValue_Real(1 + e / 2)},
        {RValue_Real(1 + e / 2), RValue_Real(1)},
        {RValue_Real(0), RValue_Real(e)},
        {RValue_Real(e), RValue_Real(0)},
        {RValue_Real(1), RValue_Real(1 + 2 * e)},
        {RValue_Real(1 + 2 * e), RValue_Real(1)},
        {RValue_Real(-3), RValue_Real(47)},
        {RValue_Real(47), RValue_Real(-3)},
        {RValue_Real(nan), RValue_Real(1)},
        {RValue_Real(1), RValue_Real(nan)},
        {RValue_Real(infinity), RValue_Real(infinity)},
        {RValue_Real(-infinity), RValue_Real(infinity)},
        {Int32(2), RValue_Real(2)},
        {Int32(2), RValue_Real(3)},
        {Bool(true), RValue_Real(0)},
        {RValue_Real(1), Bool(true)},
    };
    for (const auto& pair : cases) {
        const RValue* left = &pair[0];
        const RValue* right = &pair[1];
        SCOPED_TRACE(testing::Message() << left->real << " (kind " << left->kind << ") against " << right->real
                                        << " (kind " << right->kind << ")");
        const int order = Cmp(left, right);
        EXPECT_EQ(Equal(left, right), order == 0);
        EXPECT_EQ(Less(left, right), order == -1);
        EXPECT_EQ(Greater(left, right), order == 1);
        EXPECT_EQ(LessOrEqual(left, right), order == 0 || order == -1);
    }
}

// A value of its own compares as the same value behind a pointer, on either side, and a move
// leaves the moved-from value undefined, so only one of the two releases what it held.
TEST(GameComparisons, TakeValuesOfTheirOwnOnEitherSide)
{
    Value two;
    static_cast<RValue&>(two) = RValue_Real(2);
    const RValue three = RValue_Real(3);
    EXPECT_TRUE(Equal(two, RValue_Real(2)));
    EXPECT_TRUE(Less(two, &three));
    EXPECT_TRUE(Greater(&three, two));
    EXPECT_TRUE(LessOrEqual(two, two));
    Value moved(std::move(two));
    EXPECT_EQ(two.kind, ValueKind_Undefined);
    EXPECT_TRUE(Equal(moved, RValue_Real(2)));
}

}  // namespace
