/*
 * Checks the numeric builtins by finding each one by name, calling it through its table index and
 * comparing the kind and value that come back. The fixture sees to it that the maths module is
 * registered, and its static helpers pack the arguments and unwrap the answer for the rows of
 * cases. A few tests go below that path, to a table entry itself or to the random generator's own
 * functions. The epsilon, the seed lock and the throwing switch are globals, so a test that
 * changes one relies on its being put back before the next test runs.
 */
#include "core/builtins/builtin_function_table.h"
#include "core/runtime/random.h"
#include "core/text/shared_text.h"
#include "core/values/value_compare.h"
#include "core/values/value_copy.h"
#include "script/code/compiled_calls.h"
#include "script/code/function_lookup.h"
#include "stdlib/maths/math_builtins.h"
#include "stdlib/maths/maths_module.h"

#include "error_capture.h"
#include "value_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class MathBuiltinsTest : public testing::Test {
protected:
    // Finding "random" stands for the whole module being registered, so the module enters the
    // table once however many tests run in the process.
    void SetUp() override
    {
        int32_t index;
        if (!Function_Find("random", &index)) Maths_RegisterBuiltins();
    }
    // The epsilon test leaves another value behind, and exact answers elsewhere depend on this
    // one: sin(0.000001) counts as 0 because it lies below 0.00001.
    void TearDown() override { MathEpsilon = 0.00001; }

    // Calls the builtin as compiled code does: found by name, called by index.
    static RValue Call(const char* name, std::initializer_list<RValue> arguments)
    {
        int32_t index = -1;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        // The elements of an initializer list are const and the call takes non-const pointers, so
        // the values are copied first. The pointers are taken once the vector is full, since a
        // later insertion could move its storage and leave them dangling.
        std::vector<RValue> values(arguments);
        std::vector<RValue*> pointers;
        for (RValue& value : values) pointers.push_back(&value);
        // An undefined result gives the builtin nothing to release when it stores its answer.
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        CallBuiltinByIndex(nullptr, nullptr, &result, int32_t(values.size()), index, pointers.data());
        return result;
    }

    static double Number(const char* name, std::initializer_list<RValue> arguments)
    {
        const RValue result = Call(name, arguments);
        // The payload is a union, so real means something only for a kind stored as a double. An
        // integer answer fails here and is not mistaken for a strange number.
        EXPECT_EQ(result.kind, ValueKind_Number) << name;
        return result.real;
    }
};

struct Case {
    const char* name;
    std::vector<double> arguments;
    double expected;
};

// An initializer list cannot be built from a length known only at run time, so each argument count
// has its own call. The function to call is a parameter because the fixture's Call is protected: a
// test body may name it, this free function may not.
RValue CallWith(const Case& c, RValue (*call)(const char*, std::initializer_list<RValue>))
{
    switch (c.arguments.size()) {
    case 0: return call(c.name, {});
    case 1: return call(c.name, {Real(c.arguments[0])});
    case 2: return call(c.name, {Real(c.arguments[0]), Real(c.arguments[1])});
    case 3: return call(c.name, {Real(c.arguments[0]), Real(c.arguments[1]), Real(c.arguments[2])});
    // Reads exactly four arguments, so a row may hold no more than four; a fifth would be dropped
    // without notice.
    default:
        return call(c.name, {Real(c.arguments[0]), Real(c.arguments[1]), Real(c.arguments[2]), Real(c.arguments[3])});
    }
}

}  // namespace

// Exact answers, the snap to 0 and the single-precision geometry included.
TEST_F(MathBuiltinsTest, ExactResults)
{
    // Halves round to the even neighbour (2.5 to 2, 3.5 to 4), and a value with no int64
    // counterpart rounds to 0, while -2^63 still fits. An even-sized median takes the upper
    // middle: 1, 2, 3, 4 gives 3. With crossed bounds clamp answers the upper one, so 5 in 10..0
    // gives 0. The y axis points down, which makes the direction from (0, 0) to (0, 10) 270
    // degrees and lengthdir_y(10, 90) -10.
    const Case cases[] = {
        {"round", {2.5}, 2}, {"round", {3.5}, 4}, {"round", {-2.5}, -2}, {"round", {-0.5}, 0},
        {"round", {kNaN}, 0}, {"round", {kInf}, 0}, {"round", {-kInf}, 0}, {"round", {1e19}, 0}, {"round", {-1e19}, 0},
        {"round", {-9223372036854775808.0}, -9223372036854775808.0},
        {"sign", {-0.0}, 0}, {"sign", {kNaN}, -1}, {"sign", {3}, 1}, {"abs", {-2}, 2},
        {"frac", {-1.25}, -0.25}, {"frac", {1e300}, 0}, {"sqr", {-3}, 9}, {"floor", {-1.5}, -2}, {"ceil", {1.2}, 2},
        {"dcos", {90}, 0}, {"dsin", {180}, 0}, {"sin", {0.000001}, 0}, {"darcsin", {1.000001}, 90},
        {"arccos", {1}, 0}, {"degtorad", {180}, 3.141592653589793}, {"radtodeg", {3.141592653589793}, 180},
        {"median", {3, 1, 2, 4}, 3}, {"median", {}, 0}, {"median", {5}, 5}, {"mean", {}, 0}, {"mean", {1, 2, 6}, 3},
        {"clamp", {5, 10, 0}, 0}, {"clamp", {5, 0, 10}, 5}, {"lerp", {0, 10, 1.5}, 15}, {"choose", {}, 0}, {"min", {}, 0},
        {"point_direction", {0, 0, 0, 10}, 270}, {"point_direction", {0, 0, 0, -10}, 90},
        {"point_direction", {5, 5, 5, 5}, 0}, {"point_direction", {0, 0, 10, 0}, 0},
        {"point_direction", {0, 0, -10, 0}, 180}, {"point_distance", {0, 0, 3, 4}, 5},
        {"lengthdir_x", {10, 90}, 0}, {"lengthdir_y", {10, 90}, -10},
        {"angle_difference", {10, 350}, 20}, {"angle_difference", {350, 10}, -20},
        {"dot_product", {1, 2, 3, 4}, 11}, {"dot_product_normalised", {2, 0, 3, 0}, 1},
        {"dot_product_normalized", {0, 2, 3, 0}, 0}, {"irandom", {0}, 0}, {"logn", {2, 8}, 3},
    };
    for (const Case& c : cases) {
        const RValue result = CallWith(c, Call);
        EXPECT_EQ(result.kind, ValueKind_Number) << c.name;
        // Doubles compare by value here, so -0.0 passes for 0 and the sign of a zero is left
        // unchecked.
        EXPECT_EQ(result.real, c.expected) << c.name << "(" << (c.arguments.empty() ? 0 : c.arguments[0]) << ", ...)";
    }
    // A vector of length zero cannot be normalised and the answer is NaN. NaN equals nothing,
    // itself included, so this case cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(Number("dot_product_normalised", {Real(0), Real(0), Real(1), Real(0)})));
}

// Library functions may differ in the last place between C libraries.
TEST_F(MathBuiltinsTest, LibraryResultsWithinOneUnitInTheLastPlace)
{
    const Case cases[] = {
        {"exp", {1}, 2.718281828459045}, {"ln", {10}, 2.302585092994046}, {"log2", {8}, 3}, {"log10", {1000}, 3},
        {"power", {2, 0.5}, 1.4142135623730951}, {"arctan2", {1, 1}, 0.7853981633974483}, {"darctan2", {1, 1}, 45},
        {"darctan", {1}, 45}, {"tan", {1}, 1.5574077246549023}, {"sqrt", {2}, 1.4142135623730951},
    };
    for (const Case& c : cases) {
        const double result = CallWith(c, Call).real;
        // The tolerance is the gap between the expected value and the next double above it, about
        // 4.4e-16 for 3. A NaN result fails too, because no comparison with NaN holds.
        EXPECT_LE(std::fabs(result - c.expected), std::fabs(std::nextafter(c.expected, kInf) - c.expected)) << c.name;
    }
}

TEST_F(MathBuiltinsTest, DomainErrorsReportAndAnswerZero)
{
    ErrorsShown shown;
    struct Domain {
        const char* name;
        double argument;
        const char* message;
    };
    // The degree versions report under the name of the radian ones. An argument of 1.1 is far
    // enough out of range to be an error, whereas ExactResults has 1.000001 accepted as 1.
    const Domain cases[] = {{"sqrt", -1, "Cannot apply sqrt to negative number."}, {"sqrt", kNaN, "Cannot apply sqrt to NaN"},
                            {"arcsin", 1.1, "Error in function arcsin()."}, {"darcsin", 1.1, "Error in function arcsin()."},
                            {"arccos", -1.1, "Error in function arccos()."}, {"darccos", kNaN, "Error in function arccos()."}};
    for (const Domain& c : cases) {
        RValue result{};
        EXPECT_TRUE(ShowsError(ErrorsOf([&] { result = Call(c.name, {Real(c.argument)}); }), c.message)) << c.name;
        EXPECT_EQ(result.kind, ValueKind_Number);
        EXPECT_EQ(result.real, 0) << c.name;
    }
}

TEST_F(MathBuiltinsTest, MinAndMaxHandBackTheChosenArgumentWithItsKind)
{
    // Both arguments are worth 5, so only the kind of the result tells which of them was handed
    // back.
    const RValue int64Five{.i64 = 5, .flags = 0, .kind = ValueKind_Int64};
    const RValue found = Call("max", {int64Five, Real(5)});
    EXPECT_EQ(found.kind, ValueKind_Int64) << "ties keep the first";
    const RValue int32Seven{.i64 = 7, .flags = 0, .kind = ValueKind_Int32};
    const RValue seven = Call("max", {Real(1), int32Seven});
    EXPECT_EQ(seven.kind, ValueKind_Int32);
    EXPECT_EQ(seven.i32, 7);
    RValue text{};
    RValueInitString(&text, "3");
    // The result holds a reference of its own to the chosen text, which is why both it and the
    // argument are freed below.
    RValue smallest = Call("min", {Real(4), text});
    EXPECT_EQ(RValueKind(&smallest), ValueKind_String);
    RValueFree(&smallest);
    RValueFree(&text);
}

// Every kind each builtin reads as a number, in any position, mixed with plain numbers: the
// result is the chosen argument itself, kind and payload. NaN never wins a comparison, ties and
// signed zeros keep the earliest, and a text that stands for no number is reported and reads as 0.
TEST_F(MathBuiltinsTest, MinAndMaxChooseAmongEveryArgumentKind)
{
    ErrorsShown shown;
    RValue three{}, word{};
    RValueInitString(&three, "3");
    RValueInitString(&word, "abc");
    const RValue int32Seven{.i64 = 7, .flags = 0, .kind = ValueKind_Int32};
    // 2^53 + 1 has no exact double and rounds to 9007199254740992. Compared as doubles it
    // therefore ties with that number, and whichever of the two comes first is chosen.
    const RValue int64Big{.i64 = (int64_t(1) << 53) + 1, .flags = 0, .kind = ValueKind_Int64};
    const RValue yes{.real = 1, .flags = 0, .kind = ValueKind_Bool};
    const RValue no{.real = 0, .flags = 0, .kind = ValueKind_Bool};
    struct KindCase {
        const char* name;
        std::vector<RValue> arguments;
        // Position, counted from 0, of the argument that must come back.
        size_t chosen;
        bool reported;
    };
    // In max(NaN, 5) the 5 is not greater than NaN, so the NaN in first place stays; in max(5,
    // NaN, 6) the NaN is passed over and 6 wins. The word reads as 0: it loses to 1, but it beats
    // -1 and is then returned as the text it is.
    const KindCase cases[] = {
        {"max", {Real(1), Real(3), Real(2)}, 1, false},
        {"min", {Real(1), Real(3), Real(2)}, 0, false},
        {"min", {Real(4), Real(3), Real(-2)}, 2, false},
        {"max", {Real(7)}, 0, false},
        {"max", {Real(2), Real(2)}, 0, false},
        {"max", {Real(kNaN), Real(5)}, 0, false},
        {"max", {Real(5), Real(kNaN), Real(6)}, 2, false},
        {"min", {Real(kNaN), Real(-kInf)}, 0, false},
        {"max", {Real(-0.0), Real(0.0)}, 0, false},
        {"min", {Real(0.0), Real(-0.0)}, 0, false},
        {"max", {Real(-kInf), Real(kInf)}, 1, false},
        {"max", {Real(1), int32Seven, Real(2)}, 1, false},
        {"min", {int32Seven, Real(8), Real(6.5)}, 2, false},
        {"max", {int64Big, Real(9007199254740992.0)}, 0, false},
        {"max", {Real(9007199254740992.0), int64Big}, 0, false},
        {"max", {yes, Real(0.5)}, 0, false},
        {"min", {Real(2), no}, 1, false},
        {"max", {Real(1), three, Real(2)}, 1, false},
        {"min", {three, Real(4)}, 0, false},
        {"max", {Real(1), word}, 0, true},
        {"max", {Real(-1), word}, 1, true},
    };
    for (const KindCase& c : cases) {
        std::vector<RValue> values = c.arguments;
        std::vector<RValue*> pointers;
        for (RValue& value : values) pointers.push_back(&value);
        int32_t index = -1;
        ASSERT_TRUE(Function_Find(c.name, &index));
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        const std::string printed = ErrorsOf([&] {
            CallBuiltinByIndex(nullptr, nullptr, &result, int32_t(values.size()), index, pointers.data());
        });
        // Gives the row number for the failure message, which works only because the loop variable
        // is a reference into the array.
        const size_t at = &c - cases;
        // Both reported rows have their word in second place, the position this message names. A
        // row with it elsewhere would need another text.
        EXPECT_EQ(Mentions(printed, std::string(c.name) + " argument 2 incorrect type (string)"), c.reported) << at;
        EXPECT_EQ(result.kind, c.arguments[c.chosen].kind) << at;
        // Comparing the raw 64 bits tells -0.0 from 0.0 and lets a NaN match itself. For a text it
        // demands the same shared record, not an equal copy.
        EXPECT_EQ(result.i64, c.arguments[c.chosen].i64) << at;
        RValueFree(&result);
    }
    RValueFree(&word);
    RValueFree(&three);
}

// A builtin called straight through its table entry may find a result that still holds a value.
TEST_F(MathBuiltinsTest, MinAndMaxReleaseTheResultTheyReplace)
{
    int32_t index = -1;
    ASSERT_TRUE(Function_Find("max", &index));
    RValue kept{};
    RValueInitString(&kept, "kept");
    SharedText* record = kept.text;
    // The second reference keeps the record alive after the builtin has dropped the first, so that
    // its count can still be read.
    SharedText_AddRef(record);
    // A plain struct copy leaves the count alone: result and kept now name one record and stand
    // for its two references.
    RValue result = kept;
    RValue args[] = {Real(1), Real(2)};
    // A table entry takes its arguments as one contiguous array of values, where
    // CallBuiltinByIndex takes an array of pointers.
    BuiltinFunctions.entries[index].function(result, nullptr, nullptr, 2, args);
    EXPECT_EQ(result.kind, ValueKind_Number);
    EXPECT_EQ(result.real, 2);
    // One reference left means the old text was released exactly once; that last one belongs to
    // kept.
    EXPECT_EQ(record->referenceCount.load(), 1);
    RValueFree(&kept);
}

TEST_F(MathBuiltinsTest, EpsilonRefusesValuesOutsideItsRange)
{
    // Zero is accepted but stored as the smallest epsilon, 1e-11. The refused values that follow
    // must leave that number standing, and 1.0 among them shows that the upper bound is exclusive.
    Call("math_set_epsilon", {Real(0)});
    EXPECT_EQ(Number("math_get_epsilon", {}), 1e-11);
    for (double refused : {1.0, -0.1, kNaN, kInf}) {
        Call("math_set_epsilon", {Real(refused)});
        EXPECT_EQ(MathEpsilon, 1e-11) << refused;
    }
    // sin(0.4) is about 0.389, below 0.5, so it snaps to 0.
    Call("math_set_epsilon", {Real(0.5)});
    EXPECT_EQ(Number("sin", {Real(0.4)}), 0) << "a larger epsilon snaps more";
}

// A registered count below what the function reads: the missing argument reads as 0.
TEST_F(MathBuiltinsTest, AngleDifferenceCalledWithItsRegisteredCountReadsZero)
{
    // With the missing values at 0 these are 30 - 0 and the distance from (3, 0) to (0, 0).
    EXPECT_EQ(Number("angle_difference", {Real(30)}), 30);
    EXPECT_EQ(Number("point_distance", {Real(3)}), 3);
}

TEST_F(MathBuiltinsTest, TheSameSeedReplaysTheSameNumbers)
{
    // Mixes four builtins in each of 20 rounds, so a replay matches only if each draws the same
    // amount from the generator every time. Seeding inside the lambda makes the two runs
    // independent of each other and of earlier tests.
    auto draw = [&] {
        std::vector<double> drawn;
        Call("random_set_seed", {Real(42)});
        EXPECT_EQ(Number("random_get_seed", {}), 42);
        for (int i = 0; i < 20; ++i) {
            drawn.push_back(Number("random", {Real(10)}));
            drawn.push_back(Number("irandom", {Real(1000)}));
            drawn.push_back(Number("choose", {Real(1), Real(2), Real(3)}));
            drawn.push_back(Number("random_range", {Real(5), Real(-5)}));
        }
        return drawn;
    };
    EXPECT_EQ(draw(), draw());
    // The returned seed has to be the one in force, or a script could not store it and replay the
    // run.
    const double seed = Number("randomize", {});
    EXPECT_EQ(Number("random_get_seed", {}), seed);
}

// A locked seed is reported, after it has been set: the report throws once a game runs.
TEST_F(MathBuiltinsTest, ALockedSeedIsSetAndThenReported)
{
    Rollback_SeedLock = true;
    // With throwing off the report is only printed, so its text can be read; the second half turns
    // throwing on. Each half uses a seed of its own, 78 and 79, so the getter proves that this
    // very call stored it.
    ScriptErrors.throwing = false;
    const std::string printed = ErrorsOf([&] { Call("random_set_seed", {Real(78)}); });
    Rollback_SeedLock = false;
    EXPECT_TRUE(Mentions(printed, "The random number seed is set to be read-only"));
    EXPECT_EQ(Number("random_get_seed", {}), 78);
    Rollback_SeedLock = true;
    ScriptErrors.throwing = true;
    EXPECT_ANY_THROW(Call("random_set_seed", {Real(79)}));
    // TearDown does not reset these two, and a lock left on would make every later seeding report.
    Rollback_SeedLock = false;
    ScriptErrors.throwing = false;
    EXPECT_EQ(Number("random_get_seed", {}), 79);
}

TEST_F(MathBuiltinsTest, RandomIntegersStayInTheirRangesAtTheInt64Extremes)
{
    const RValue max{.i64 = INT64_MAX, .flags = 0, .kind = ValueKind_Int64};
    const RValue min{.i64 = INT64_MIN, .flags = 0, .kind = ValueKind_Int64};
    for (int i = 0; i < 200; ++i) {
        // A negative limit mirrors the range: -3 gives whole numbers from -3 to 0, both ends
        // included.
        const double below = Number("irandom", {Real(-3)});
        EXPECT_TRUE(below >= -3 && below <= 0 && below == std::floor(below)) << below;
        const double ranged = Number("irandom_range", {Real(5), Real(2)});
        EXPECT_TRUE(ranged >= 2 && ranged <= 5) << ranged;
        EXPECT_GE(Number("irandom", {max}), 0);
        EXPECT_LE(Number("irandom", {min}), 0);
        // This range covers every int64, and its width does not fit in one. The draw only has to
        // come back as a number.
        Number("irandom_range", {min, max});
        // As doubles both bounds round to 2^63, so a correct draw lies above the literal below,
        // while one that wrapped around would be negative.
        const double narrow = Math_IRandomRange(INT64_MAX - 1, INT64_MAX);
        EXPECT_GE(narrow, 9.2233720368547748e18);
    }
    // The limit itself is excluded and 0 is included, on either side of zero, so 1 and -1 can give
    // only 0. INT64_MIN is here because it has no positive counterpart.
    const int64_t bounds[] = {1, -1, int64_t{1} << 62, -(int64_t{1} << 62), INT64_MIN + 1, INT64_MAX, INT64_MIN};
    for (int64_t n : bounds) {
        for (int i = 0; i < 100; ++i) {
            const int64_t value = Random_Int64Below(n);
            if (n > 0) EXPECT_TRUE(value >= 0 && value < n) << n << " gave " << value;
            else EXPECT_TRUE(value <= 0 && value > n) << n << " gave " << value;
        }
    }
}

TEST_F(MathBuiltinsTest, TheRandomDrawOrderIsLowWordThenHighWord)
{
    Random_SetSeed(7);
    // Declarators are initialised from left to right, so low takes the first draw. Masking high to
    // 31 bits keeps the joined value within a non-negative int64.
    const uint64_t low = Random_Next32(), high = Random_Next32() & 0x7FFFFFFFu;
    Random_SetSeed(7);
    // The remainder changes a single value, INT64_MAX itself, which becomes 0. Swapping the two
    // words would change what a given seed produces.
    EXPECT_EQ(Random_Int64Below(INT64_MAX), int64_t(((high << 32) | low) % uint64_t(INT64_MAX)));
}

