/*
 * Runs the in-place arithmetic operators on script values and checks both the value they leave in
 * the left operand and the error text they print. Most cases are table rows that go through
 * ExpectOperators, which applies one operator, compares the changed left operand with the expected
 * value, checks the captured report and releases the row's values. An operator that refuses its
 * operands prints a report and returns, so a row can state the report and the left operand left
 * behind together. Tests outside the tables cover what a row cannot state, such as flags,
 * reference counts, a failed allocation and extra bits in the kind word.
 */
#include "core/values/value_operators.h"

#include "core/values/value_copy.h"
#include "core/values/value_test_support.h"
#include "error_capture.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// The enumerators index the names array in OpName, so a new operator needs the same position in
// both, and a case in Apply as well, without which the left operand would stay untouched.
enum class Op { Increment, Add, AddInt, Sub, Mul, Div, Mod };

// A row owns its values: ExpectOperators overwrites left and later releases all three, so a string
// value must be built for one row alone.
struct OperatorCase {
    Op op;
    RValue left;
    RValue right;  // for AddInt an int32 holding the right-hand number
    // Compared by kind as well as by value, so it also fixes which kind the result takes: int32 -1
    // plus int64 3 must give int64 2, and int32 2 would fail.
    RValue expected;
    const char* error;  // a text the report must print, or null for no report
};

const char* OpName(Op op)
{
    constexpr const char* names[] = {"++", "+=", "+= int", "-=", "*=", "/=", "%="};
    return names[static_cast<int>(op)];
}

// Increment takes no right operand, so whatever a row holds there is only printed in failure
// messages and released.
void Apply(Op op, RValue* left, const RValue* right)
{
    switch (op) {
    case Op::Increment: RValueIncrement(left); break;
    case Op::Add: RValueAddAssign(left, right); break;
    // Reads i32 without looking at the kind, so the right operand of such a row has to come from
    // MakeInt32.
    case Op::AddInt: RValueAddAssignInt(left, right->i32); break;
    case Op::Sub: RValueSubAssign(left, right); break;
    case Op::Mul: RValueMulAssign(left, right); break;
    case Op::Div: RValueDivAssign(left, right); break;
    case Op::Mod: RValueModAssign(left, right); break;
    }
}

// Besides filling failure messages, this decides whether two strings are equal in SameOperands.
// Doubles are printed with six decimals, so two numbers that differ by less can read the same in a
// message although their comparison failed.
std::string Describe(const RValue& value)
{
    switch (RValueKind(&value)) {
    case ValueKind_String: return std::string("string ") + (value.text && value.text->text ? value.text->text : "<none>");
    case ValueKind_Int32: return "int32 " + std::to_string(value.i32);
    case ValueKind_Int64: return "int64 " + std::to_string(value.i64);
    case ValueKind_Number: return "number " + std::to_string(value.real);
    case ValueKind_Bool: return "bool " + std::to_string(value.real);
    // Prints the whole kind word rather than the masked kind, so bits above the kind show up in
    // the message.
    default: return "kind " + std::to_string(value.kind) + " payload " + std::to_string(value.i64);
    }
}

// Same kind and same value; NaN equals NaN.
bool SameOperands(const RValue& a, const RValue& b)
{
    // Compares the whole kind word, bits above the kind included, while the switch goes by the
    // masked kind. Flags are not compared at all, which is why they have a test of their own.
    if (a.kind != b.kind) return false;
    switch (RValueKind(&a)) {
    // The result and the expectation have separate text records, so the characters are compared
    // and not the pointers.
    case ValueKind_String: return Describe(a) == Describe(b);
    case ValueKind_Int32: return a.i32 == b.i32;
    case ValueKind_Number:
    // NaN is unequal to itself, so without the second half no row could expect it, as 1 %= 0 does.
    // The plain comparison also takes 0 and -0 as equal.
    case ValueKind_Bool: return a.real == b.real || (std::isnan(a.real) && std::isnan(b.real));
    default: return a.i64 == b.i64;
    }
}

// Takes the table by value because the operators change each left operand in place, and the
// elements of an initializer list are const.
void ExpectOperators(std::vector<OperatorCase> cases)
{
    for (size_t i = 0; i < cases.size(); ++i) {
        OperatorCase& entry = cases[i];
        // Rendered before the operator runs, since afterwards the left operand no longer shows the
        // input.
        const std::string before = Describe(entry.left) + " " + OpName(entry.op) + " " + Describe(entry.right);
        std::string printed = ErrorsOf([&] { Apply(entry.op, &entry.left, &entry.right); });
        EXPECT_TRUE(SameOperands(entry.left, entry.expected))
            << before << " gave " << Describe(entry.left) << ", expected " << Describe(entry.expected);
        // A row without an error demands an empty report, so a stray message fails the case even
        // when the value is right.
        if (entry.error) {
            EXPECT_TRUE(Mentions(printed, entry.error)) << before << " printed: " << printed;
        } else {
            EXPECT_EQ(printed, "") << before;
        }
        // Releases what the left operand holds by now, which after "ab" += "cd" is the joined text
        // and not the one the row was built with.
        RValueRelease(&entry.left);
        RValueRelease(&entry.right);
        RValueRelease(&entry.expected);
    }
}

RValue Int64(int64_t number) { return MakeValue(ValueKind_Int64, number); }
RValue OperatorUndefined() { return MakeValue(ValueKind_Undefined); }

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kOperatorInfinity = std::numeric_limits<double>::infinity();
// Only its address is used, as a non-null payload for pointer operands; nothing here reads or
// writes it.
int operandPointee;

}  // namespace

// The left operand usually sets the result kind: bool 1 plus 1 is a bool holding 2, and int32 5
// plus "3" is int32 8. An integer widens for a wider right operand, so int32 -1 plus int64 3 is
// int64 2, and INT32_MAX plus 0.5 is the number 2147483647.5. Integer overflow wraps from the
// maximum to the minimum in both widths.
TEST(ValueOperators, IncrementAndAdd)
{
    // Text on the left behaves differently per operator: ++ parses "5" and gives the number 6,
    // while += refuses to add 2 to it and keeps the string. Apply hands ++ no right operand, so
    // the "rhs=undefined" in its report comes from the operator itself. The integer of += int is
    // reported as a plain number, type 0.
    ExpectOperators({
        {Op::Increment, MakeBool(1), {}, MakeNumber(2), nullptr},
        {Op::Increment, MakeNumber(1.5), {}, MakeNumber(2.5), nullptr},
        {Op::Increment, MakeInt32(INT32_MAX), {}, MakeInt32(INT32_MIN), nullptr},
        {Op::Increment, Int64(INT64_MAX), {}, Int64(INT64_MIN), nullptr},
        {Op::Increment, MakeString("5"), {}, MakeNumber(6), nullptr},
        {Op::Increment, OperatorUndefined(), OperatorUndefined(), OperatorUndefined(),
         "invalid type for ++ lhs=undefined (type=5), rhs=undefined (type=5)"},
        {Op::Add, MakeNumber(1.5), MakeNumber(-4), MakeNumber(-2.5), nullptr},
        {Op::Add, MakeNumber(1), MakeBool(1), MakeNumber(2), nullptr},
        {Op::Add, MakeBool(1), MakeNumber(1), MakeBool(2), nullptr},
        {Op::Add, MakeNumber(1), MakeString("2"), MakeNumber(3), nullptr},
        {Op::Add, MakeNumber(1), MakeString("x"), MakeNumber(1), "unable to convert string \"x\" to number"},
        {Op::Add, MakeInt32(INT32_MAX), MakeNumber(0.5), MakeNumber(2147483647.5), nullptr},
        {Op::Add, MakeInt32(INT32_MAX), MakeInt32(1), MakeInt32(INT32_MIN), nullptr},
        {Op::Add, MakeInt32(-1), Int64(3), Int64(2), nullptr},
        {Op::Add, MakeInt32(5), MakeString("3"), MakeInt32(8), nullptr},
        {Op::Add, Int64(INT64_MAX), MakeInt32(1), Int64(INT64_MIN), nullptr},
        {Op::Add, Int64(1), MakeNumber(0.5), MakeNumber(1.5), nullptr},
        {Op::Add, MakeString("ab"), MakeString("cd"), MakeString("abcd"), nullptr},
        {Op::Add, MakeString("ab"), MakeValue(ValueKind_String), MakeString("ab"), nullptr},
        {Op::Add, MakeString("5"), MakeNumber(2), MakeString("5"), "unable to add a number to string"},
        {Op::Add, OperatorUndefined(), MakeNumber(1), OperatorUndefined(), "invalid type for += lhs=undefined (type=5), rhs=1 (type=0)"},
        {Op::AddInt, MakeNumber(1.5), MakeInt32(2), MakeNumber(3.5), nullptr},
        {Op::AddInt, MakeBool(1), MakeInt32(1), MakeBool(2), nullptr},
        {Op::AddInt, MakeInt32(INT32_MAX), MakeInt32(1), MakeInt32(INT32_MIN), nullptr},
        {Op::AddInt, Int64(5), MakeInt32(-7), Int64(-2), nullptr},
        {Op::AddInt, MakeString("a"), MakeInt32(1), MakeString("a"), "unable to add a number to string"},
        {Op::AddInt, OperatorUndefined(), MakeInt32(3), OperatorUndefined(), "invalid type for += lhs=undefined (type=5), rhs=3 (type=0)"},
    });
}

// Unlike +=, subtraction parses a string on the left, so "5" minus 2 is the number 3. A bool stays
// a bool even at -2, and the integer minimum minus 1 wraps to the maximum. A null value is refused
// unchanged, and its place in the report is empty because null renders as no text.
TEST(ValueOperators, Subtract)
{
    ExpectOperators({
        {Op::Sub, MakeNumber(1.5), MakeNumber(4), MakeNumber(-2.5), nullptr},
        {Op::Sub, MakeString("5"), MakeNumber(2), MakeNumber(3), nullptr},
        {Op::Sub, MakeBool(1), MakeNumber(3), MakeBool(-2), nullptr},
        {Op::Sub, MakeInt32(INT32_MIN), MakeInt32(1), MakeInt32(INT32_MAX), nullptr},
        {Op::Sub, MakeInt32(1), Int64(3), Int64(-2), nullptr},
        {Op::Sub, MakeInt32(1), MakeNumber(0.5), MakeNumber(0.5), nullptr},
        {Op::Sub, Int64(INT64_MIN), MakeInt32(1), Int64(INT64_MAX), nullptr},
        {Op::Sub, Int64(1), MakeNumber(0.25), MakeNumber(0.75), nullptr},
        {Op::Sub, MakeValue(ValueKind_Null), MakeNumber(1), MakeValue(ValueKind_Null),
         "invalid type for -= lhs= (type=12), rhs=1 (type=0)"},
    });
}

// Repetition needs the count on the left and the text on the right: 3 times "ab" is "ababab",
// while "ab" times 3 is refused. A count of zero or less gives the empty string, and so does a
// string value without a text record.
TEST(ValueOperators, MultiplyRepeatsTextsAndWraps)
{
    // Products keep their low bits: 65536 * 65536 is 2^32, whose low 32 bits are 0, and INT32_MIN
    // * -1 is 2^31, which wraps back to INT32_MIN. A pointer on the right is reported and then
    // counts as 0, so the left operand does not survive: int32 2 becomes the number 0.
    ExpectOperators({
        {Op::Mul, MakeNumber(3), MakeString("ab"), MakeString("ababab"), nullptr},
        {Op::Mul, MakeInt32(2), MakeString("xy"), MakeString("xyxy"), nullptr},
        {Op::Mul, Int64(2), MakeString("q"), MakeString("qq"), nullptr},
        {Op::Mul, MakeBool(1), MakeString("t"), MakeString("t"), nullptr},
        {Op::Mul, MakeNumber(0), MakeString("ab"), MakeString(""), nullptr},
        {Op::Mul, MakeNumber(-1), MakeString("ab"), MakeString(""), nullptr},
        {Op::Mul, MakeNumber(3), MakeValue(ValueKind_String), MakeString(""), nullptr},
        {Op::Mul, MakeString("ab"), MakeNumber(3), MakeString("ab"), "invalid type for *= lhs=ab (type=1), rhs=3 (type=0)"},
        {Op::Mul, MakeInt32(-1), Int64(3), Int64(-3), nullptr},
        {Op::Mul, MakeInt32(65536), MakeInt32(65536), MakeInt32(0), nullptr},
        {Op::Mul, MakeInt32(INT32_MIN), MakeInt32(-1), MakeInt32(INT32_MIN), nullptr},
        {Op::Mul, Int64(INT64_MIN), Int64(-1), Int64(INT64_MIN), nullptr},
        {Op::Mul, Int64(3), MakeInt32(-2), Int64(-6), nullptr},
        {Op::Mul, MakeInt32(3), MakeNumber(0.5), MakeNumber(1.5), nullptr},
        {Op::Mul, MakeInt32(2), MakePointerValue(ValueKind_Ptr, &operandPointee), MakeNumber(0), "REAL argument incorrect type ptr"},
        {Op::Mul, MakeNumber(2), MakePointerValue(ValueKind_Ptr, &operandPointee), MakeNumber(0), "REAL argument incorrect type ptr"},
    });
}

// C++ leaves integer division by zero and the minimum divided by -1 undefined, so both need a
// fixed outcome. The first is reported and keeps the dividend, though its kind may still widen:
// int32 1 by int64 0 leaves int64 1. The second wraps silently to the minimum. Dividing by the
// number 0 is no error and gives infinity.
TEST(ValueOperators, DivideNeverRunsAnIntegerDivisionByZeroOrMinimumByMinusOne)
{
    // Integer quotients drop the fraction towards zero, so -7 / 2 is -3, while int32 7 by the
    // number 2 is 3.5. With a pointer on the right, a number or int64 is refused unchanged, but an
    // int32 treats it as 0 after the report and ends up as infinity.
    ExpectOperators({
        {Op::Div, MakeNumber(1), MakeNumber(0), MakeNumber(kOperatorInfinity), nullptr},
        {Op::Div, MakeBool(1), MakeNumber(4), MakeBool(0.25), nullptr},
        {Op::Div, MakeInt32(1), MakeInt32(0), MakeInt32(1), "divide by zero"},
        {Op::Div, MakeInt32(1), Int64(0), Int64(1), "divide by zero"},
        {Op::Div, Int64(1), MakeInt32(0), Int64(1), "divide by zero"},
        {Op::Div, Int64(1), Int64(0), Int64(1), "divide by zero"},
        {Op::Div, MakeInt32(-1), Int64(1), Int64(-1), nullptr},
        {Op::Div, MakeInt32(-7), MakeInt32(2), MakeInt32(-3), nullptr},
        {Op::Div, MakeInt32(INT32_MIN), MakeInt32(-1), MakeInt32(INT32_MIN), nullptr},
        {Op::Div, Int64(INT64_MIN), Int64(-1), Int64(INT64_MIN), nullptr},
        {Op::Div, Int64(INT64_MIN), MakeInt32(-1), Int64(INT64_MIN), nullptr},
        {Op::Div, Int64(7), MakeInt32(2), Int64(3), nullptr},
        {Op::Div, MakeInt32(7), MakeNumber(2), MakeNumber(3.5), nullptr},
        {Op::Div, MakeString("9"), MakeNumber(3), MakeNumber(3), nullptr},
        {Op::Div, MakeNumber(1), MakePointerValue(ValueKind_Ptr, &operandPointee), MakeNumber(1), "invalid type for /="},
        {Op::Div, Int64(1), MakePointerValue(ValueKind_Ptr, &operandPointee), Int64(1), "invalid type for /="},
        {Op::Div, MakeInt32(1), MakePointerValue(ValueKind_Ptr, &operandPointee), MakeNumber(kOperatorInfinity), "REAL argument incorrect type ptr"},
        {Op::Div, OperatorUndefined(), MakeNumber(1), OperatorUndefined(), "invalid type for /="},
    });
}

// A number divided by 0 or NaN is reported and becomes NaN, whereas an integer with a zero divisor
// is reported and keeps its value, widened where the divisor is int64: int32 5 by int64 0 leaves
// int64 5.
TEST(ValueOperators, RemainderKeepsTheDividendsSign)
{
    // The minimum modulo -1 is 0 in arithmetic, but its quotient overflows and C++ leaves the
    // expression undefined, so the rows pin 0. A pointer on the right leaves an int32 unchanged
    // here, unlike in *= and /=.
    ExpectOperators({
        {Op::Mod, MakeNumber(7.5), MakeNumber(2), MakeNumber(1.5), nullptr},
        {Op::Mod, MakeNumber(-7.5), MakeNumber(2), MakeNumber(-1.5), nullptr},
        {Op::Mod, MakeInt32(-7), MakeInt32(2), MakeInt32(-1), nullptr},
        {Op::Mod, MakeNumber(1), MakeNumber(kNaN), MakeNumber(kNaN), "unable to mod by 0"},
        {Op::Mod, MakeNumber(1), MakeNumber(0), MakeNumber(kNaN), "unable to mod by 0"},
        {Op::Mod, MakeInt32(INT32_MIN), MakeInt32(-1), MakeInt32(0), nullptr},
        {Op::Mod, Int64(INT64_MIN), Int64(-1), Int64(0), nullptr},
        {Op::Mod, Int64(INT64_MIN), MakeInt32(-1), Int64(0), nullptr},
        {Op::Mod, MakeInt32(5), MakeInt32(0), MakeInt32(5), "unable to mod by 0"},
        {Op::Mod, MakeInt32(5), Int64(0), Int64(5), "unable to mod by 0"},
        {Op::Mod, MakeInt32(5), Int64(3), Int64(2), nullptr},
        {Op::Mod, Int64(-7), MakeInt32(2), Int64(-1), nullptr},
        {Op::Mod, MakeInt32(7), MakeNumber(2.5), MakeNumber(2), nullptr},
        {Op::Mod, Int64(7), MakeNumber(0), MakeNumber(kNaN), "unable to mod by 0"},
        {Op::Mod, MakeString("7"), MakeNumber(4), MakeNumber(3), nullptr},
        {Op::Mod, MakeNumber(1), MakePointerValue(ValueKind_Ptr, &operandPointee), MakeNumber(1), "invalid type for %="},
        {Op::Mod, MakeInt32(1), MakePointerValue(ValueKind_Ptr, &operandPointee), MakeInt32(1), "invalid type for %="},
        {Op::Mod, MakeValue(ValueKind_Null), MakeNumber(1), MakeValue(ValueKind_Null), "invalid type for %="},
    });
}

TEST(ValueOperators, TextRepetitionRefusesResultsATextLengthCannotHold)
{
    AllocationFailuresReported reported;
    // 2^30 copies of two characters make 2^31, one more than an int32 can hold; the report's
    // 2147483649 is that size plus one byte.
    RValue count = MakeNumber(1 << 30);
    RValue text = MakeString("ab");
    EXPECT_TRUE(Mentions(ErrorsOf([&] { RValueMulAssign(&count, &text); }),
                         "Memory allocation failed: Attempting to allocate 2147483649 bytes"));
    EXPECT_EQ(count.kind, ValueKind_Number) << "unchanged: 2^31 bytes are refused before any allocation";
    EXPECT_EQ(count.real, 1 << 30);
    // The count is still a plain number, so the text is the only value that holds a reference.
    RValueRelease(&text);
}

TEST(ValueOperators, AddNumberCopiesThenAddsASinglePrecisionNumber)
{
    RValue destination;
    RValue source = MakeInt32(3);
    RValueAddNumber(&destination, &source, 0.5f);
    EXPECT_TRUE(SameOperands(destination, MakeNumber(3.5)));

    // The destination still holds 3.5 from the call before; a result of bool 2 shows that it is
    // overwritten by the source and not added to.
    source = MakeBool(1);
    RValueAddNumber(&destination, &source, 1.0f);
    EXPECT_TRUE(SameOperands(destination, MakeBool(2)));

    source = MakeNumber(0.1);
    RValueAddNumber(&destination, &source, 0.1f);
    // Widened, 0.1f is about 0.1000000015, so the sum is about 0.2000000015 and an exact
    // comparison with 0.2 would fail.
    EXPECT_EQ(destination.real, 0.1 + static_cast<double>(0.1f)) << "the number is narrowed, then widened";

    RValue text = MakeString("s");
    EXPECT_TRUE(Mentions(ErrorsOf([&] { RValueAddNumber(&destination, &text, 1.0f); }), "unable to add a number to string"));
    // The copy comes before the refused addition, so the destination shares the source's text
    // although an error was reported. Both values then need their own release.
    EXPECT_EQ(destination.text, text.text);
    EXPECT_EQ(CountOf(text), 2) << "the destination holds its own reference";
    RValueRelease(&destination);
    RValueRelease(&text);

    source = OperatorUndefined();
    EXPECT_TRUE(Mentions(ErrorsOf([&] { RValueAddNumber(&destination, &source, 0.5f); }),
                         "invalid type for += lhs=undefined (type=5), rhs=0.50 (type=0)"));
}

TEST(ValueOperators, OperatorsKeepTheMemberAttributesInTheFlags)
{
    RValue member = MakeString("5");
    // Subtracting turns this string into a number, so an operator that rebuilt the whole value,
    // rather than changing only kind and payload, would lose the flags.
    member.flags = 7;
    RValue two = MakeNumber(2);
    RValueSubAssign(&member, &two);
    EXPECT_EQ(member.kind, ValueKind_Number);
    EXPECT_EQ(member.flags, 7u);
}

// The kind word's bits above the kind are not part of it: a counter whose word carries them still
// adds as its kind does, and keeps the bits.
TEST(ValueOperators, AddingAnIntegerReadsTheKindUnderItsMask)
{
    // Sets bits 24 and 26, above the kind: an int32, kind 7, gets the kind word 0x5000007 and must
    // still add as an int32.
    constexpr uint32_t highBits = 0x5000000;
    for (RValue left : {MakeInt32(5), MakeNumber(5), Int64(5)}) {
        const uint32_t kind = RValueKind(&left);
        const std::string expected = Describe(left) == "int32 5" ? "int32 7" : Describe(left) == "int64 5" ? "int64 7" : Describe(MakeNumber(7));
        left.kind |= highBits;
        EXPECT_EQ(ErrorsOf([&] { RValueAddAssignInt(&left, 2); }), "") << kind;
        EXPECT_EQ(left.kind, kind | highBits);
        EXPECT_EQ(Describe(left), expected) << kind;
    }
}
