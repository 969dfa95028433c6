/*
 * Pins down the script-mode conversions to number, text, int32 and uint32, and the equality and
 * ordering rules. Most tests are tables run through a small helper: NumberOf turns a text into a
 * number, ModeTextOf turns a value into text, and Truth runs a comparison and reduces its result
 * to a double. The conversions return a status and write through an out value, so the helpers
 * check both. FiveStruct supplies an object operand that converts through its own valueOf.
 */
#include "core/values/script_mode_conversion.h"

#include "core/gc/collector_test_support.h"
#include "core/methods/method_call.h"
#include "core/methods/property_model.h"
#include "core/methods/script_ref.h"
#include "core/values/value_copy.h"
#include "core/values/value_test_support.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

using ScriptModeConversion = CollectorTest;

// NaN does not compare equal to itself, so tests compare the bits of an unreadable text's result
// with this pattern: sign clear and each other bit set.
constexpr uint64_t kNaNBits = 0x7FFFFFFFFFFFFFFF;

// The text can be released before the return because the result holds a number or an int64, not a
// reference to it. hexAsInt64 makes hexadecimal such as "0x10" an int64 even when it would fit a
// plain number.
RValue NumberOf(const char* text, bool hexAsInt64 = false)
{
    RValue value = MakeString(text);
    RValue out = MakeValue(ValueKind_Unset);
    EXPECT_EQ(ToNumber(&out, &value, hexAsInt64), ConversionStatus_Done) << text;
    RValueRelease(&value);
    return out;
}

}  // namespace

TEST_F(ScriptModeConversion, TextsMustBeNumbersThroughout)
{
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        double number;
    } numbers[] = {
        {"", 0}, {"   ", 0}, {" 12 ", 12}, {"0x1F", 31}, {"-5", -5}, {"+2.5e1", 25}, {".5", 0.5},
        {"-Infinity", -kInfinity}, {"+Infinity", kInfinity}, {"Infinity", kInfinity},
    };
    for (const auto& entry : numbers) {
        RValue out = NumberOf(entry.text);
        EXPECT_EQ(out.kind, ValueKind_Number) << entry.text;
        EXPECT_EQ(out.real, entry.number) << entry.text;
    }
    // One stray character spoils the whole text, so "12abc" is NaN and not 12; the call itself
    // still succeeds, as NumberOf checks.
    for (const char* text : {"12abc", "abc", "0xG", "Infinityx", "1 2"}) {
        RValue out = NumberOf(text);
        EXPECT_EQ(out.kind, ValueKind_Number) << text;
        EXPECT_EQ(std::bit_cast<uint64_t>(out.real), kNaNBits) << text;
    }
}

TEST_F(ScriptModeConversion, OnlyDecimalsFollowASignAndUnicodeSpacesSurroundNumbers)
{
    // 400 nines exceed the largest double, about 1.8e308, and read as infinity. After "0." the
    // same digits lie nearer to 1 than to any other double and read as 1.
    const std::string fourHundredDigits(400, '9');
    const struct {
        std::string text;
        double number;  // NaN: the NaN pattern
    } cases[] = {
        {"\u3000 12.5\u00A0", 12.5},
        {"\u00A012\u3000", 12},
        {"\u2028\u2029\u202F7\u205F\u1680\u200A", 7},
        {"-0x10", std::nan("")},
        {"+inf", std::nan("")},
        {"-nan", std::nan("")},
        {"1e", std::nan("")},
        {"+.", std::nan("")},
        {"\u3000", 0},
        {fourHundredDigits, std::numeric_limits<double>::infinity()},
        {"0." + fourHundredDigits, 1},
        {"1e-400", 0},
    };
    for (const auto& c : cases) {
        RValue out = NumberOf(c.text.c_str());
        EXPECT_EQ(out.kind, ValueKind_Number) << c.text;
        if (std::isnan(c.number)) {
            EXPECT_EQ(std::bit_cast<uint64_t>(out.real), kNaNBits) << c.text;
        } else {
            EXPECT_EQ(out.real, c.number) << c.text;
        }
    }
}

TEST_F(ScriptModeConversion, DecimalsReadAsTheCLibraryReadsThem)
{
    // The texts include the edges of exact reading: 15 and 16 digits, 9007199254740993, which is
    // 2^53 + 1 and has no double of its own, and 1e22 against 1e23, of which only the first is
    // exact. strtod gives the expected rounding.
    for (const char* text : {"0.1", "3.14159", "1.", ".5", "007", "123456789012345", "1234567890123456",
                             "0.000000000000001", "0.0000000000000001", "9007199254740993", "2.5e-3", ".5e1",
                             "1e22", "1e23", "-0.3", "+12.75", "99999999999999.9"}) {
        RValue out = NumberOf(text);
        EXPECT_EQ(out.kind, ValueKind_Number) << text;
        EXPECT_EQ(out.real, std::strtod(text, nullptr)) << text;
    }
    // 0 and -0 compare equal, so the sign has to be read from its bit.
    EXPECT_TRUE(std::signbit(NumberOf("-0").real));
}

TEST_F(ScriptModeConversion, HexadecimalBeyondTheInt32RangeIsAnInt64)
{
    // 0x7FFFFFFF is 2147483647, the largest int32, and stays a plain number; 0x80000000 is one
    // more and becomes an int64. The value stays positive: 0xFFFFFFFF is 4294967295, not -1.
    RValue fits = NumberOf("0x7FFFFFFF");
    EXPECT_EQ(fits.kind, ValueKind_Number);
    EXPECT_EQ(fits.real, 2147483647);
    for (const char* text : {"0x80000000", "0xFFFFFFFF"}) {
        RValue wide = NumberOf(text);
        EXPECT_EQ(wide.kind, ValueKind_Int64) << text;
    }
    EXPECT_EQ(NumberOf("0xFFFFFFFF").i64, 4294967295);
    RValue wider = NumberOf("0x100000000");
    EXPECT_EQ(wider.kind, ValueKind_Int64);
    EXPECT_EQ(wider.i64, 0x100000000);
    RValue asked = NumberOf("0x10", true);
    EXPECT_EQ(asked.kind, ValueKind_Int64);
    EXPECT_EQ(asked.i64, 16);
}

TEST_F(ScriptModeConversion, OtherKinds)
{
    RValue out = MakeValue(ValueKind_Unset);
    RValue undefined = MakeValue(ValueKind_Undefined), ref = MakeValue(ValueKind_Ref, 7), big = MakeValue(ValueKind_Int64, 5);
    EXPECT_EQ(ToNumber(&out, &undefined, false), ConversionStatus_Done);
    EXPECT_EQ(out.real, 0);
    EXPECT_EQ(ToNumber(&out, &ref, false), ConversionStatus_Done);
    EXPECT_EQ(out.real, 7);
    EXPECT_EQ(ToNumber(&out, &big, false), ConversionStatus_Done);
    EXPECT_EQ(out.real, 5);
    RValue array = ArrayValue(NewArray(1));
    // The earlier calls left a number in out, so it is reset to show that a failed conversion
    // writes nothing.
    out = MakeValue(ValueKind_Unset);
    EXPECT_EQ(ToNumber(&out, &array, false), ConversionStatus_Failed);
    EXPECT_EQ(out.kind, ValueKind_Unset) << "left as the caller set it";
}

namespace {

// Only the converted text is released here; the caller's value is left alone. The kind is tested
// first because text can be read only from a string value.
std::string ModeTextOf(RValue value)
{
    RValue out = MakeValue(ValueKind_Undefined);
    EXPECT_EQ(ToString(&out, &value), ConversionStatus_Done);
    std::string text = RValueKind(&out) == ValueKind_String ? out.text->text : "<not a string>";
    RValueRelease(&out);
    return text;
}

RValue* ReturnFive(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    *result = RValue_Real(5);
    return result;
}

// A plain struct whose "valueOf" is a compiled method returning 5.
RValue FiveStruct()
{
    RValue value;
    KWObjectBase* object = InitPlainScriptObject(&value);
    CScriptRef* method = new CScriptRef();
    method->compiledFunction = ReturnFive;
    KWObjectBase::AddObjectMember(object, "valueOf", method, PropertyFlags_Open);
    return value;
}

// Maps an undefined result to -1, which cannot be mistaken for the false 0 or the true 1.
double Truth(int32_t (*compare)(RValue*, const RValue*, const RValue*), RValue x, RValue y)
{
    RValue out = MakeValue(ValueKind_Unset);
    EXPECT_EQ(compare(&out, &x, &y), ConversionStatus_Done);
    return out.kind == ValueKind_Undefined ? -1 : out.real;
}

int32_t Less(RValue* out, const RValue* x, const RValue* y) { return LessThan(out, x, y, true); }

}  // namespace

TEST_F(ScriptModeConversion, NumbersAndOtherKindsAsText)
{
    const struct {
        RValue value;
        const char* text;
    } cases[] = {
        {RValue_Real(1e21), "1e+21"},
        {RValue_Real(0.000001), "0.000001"},
        {RValue_Real(-0.0), "0"},
        {RValue_Real(std::nan("")), "NaN"},
        {RValue_Real(-std::numeric_limits<double>::infinity()), "-Infinity"},
        {RValue_Real(0.1), "0.1"},
        {MakeInt32(-7), "-7"},
        {MakeValue(ValueKind_Int64, 1234567890123), "1234567890123"},
        {MakeValue(ValueKind_Undefined), "undefined"},
        {MakeValue(ValueKind_Null), "null"},
        {MakeBool(1), "true"},
        {MakeBool(0), "false"},
        {MakeValue(ValueKind_Vec3), "[[unknown]]"},
        {FiveStruct(), "{ valueOf : function, toString : function }"},  // the plain structs' renderer
    };
    for (const auto& c : cases) EXPECT_EQ(ModeTextOf(c.value), c.text) << c.text;
}

TEST_F(ScriptModeConversion, IntegerConversionsWrapAndNeverCastOutOfRange)
{
    // Fractions are cut toward zero, then the integer wraps modulo 2^32. For -1.9 that gives -1,
    // or 4294967295 unsigned; 1e18 leaves the remainder 2808348672, which as an int32 is
    // 2808348672 - 4294967296 = -1486618624. Each result is stored as a real.
    const struct {
        double number;
        double int32;
        double uint32;
    } cases[] = {
        {2147483648.0, -2147483648.0, 2147483648.0},
        {-2147483649.0, 2147483647.0, 2147483647.0},
        {-1.9, -1, 4294967295.0},
        {-1, -1, 4294967295.0},
        {1e20, 0, 0},  // past the 64-bit range
        {1e18, -1486618624.0, 2808348672.0},
        {1e300, 0, 0},
        {std::nan(""), 0, 0},
        {std::numeric_limits<double>::infinity(), 0, 0},
    };
    for (const auto& c : cases) {
        const RValue value = RValue_Real(c.number);
        RValue out = MakeValue(ValueKind_Unset);
        EXPECT_EQ(ToInt32(&out, &value), ConversionStatus_Done);
        EXPECT_EQ(out.real, c.int32) << c.number;
        EXPECT_EQ(ToUint32(&out, &value), ConversionStatus_Done);
        EXPECT_EQ(out.real, c.uint32) << c.number;
    }
}

TEST_F(ScriptModeConversion, EqualityUnderTheConversionRules)
{
    const RValue five = RValue_Real(5);
    RValue fiveText = MakeString("5");
    RValue otherText = MakeString("5");
    // The rows hold plain copies of the two strings, which take no reference, so each string is
    // released once after the loop. Number 5 against int32 5 is strictly equal but not abstractly
    // equal, the reverse of text "5" against number 5.
    const struct {
        RValue x, y;
        double abstractEquals;
        bool strictEquals;
    } cases[] = {
        {MakeValue(ValueKind_Undefined), MakeValue(ValueKind_Null), 1, false},
        {fiveText, five, 1, false},
        {five, fiveText, 1, false},
        {fiveText, otherText, 1, true},
        {RValue_Real(std::nan("")), RValue_Real(std::nan("")), 0, false},
        {RValue_Real(0.0), RValue_Real(-0.0), 1, true},
        {MakeBool(1), RValue_Real(1), 1, true},
        {five, MakeInt32(5), 0, true},
        {MakeInt32(5), MakeInt32(5), 0, false},  // stated on purpose: two int32 values are not equal
        {MakeValue(ValueKind_Int64, 5), MakeValue(ValueKind_Int64, 5), 0, false},
        {FiveStruct(), five, 1, false},
        {five, FiveStruct(), 1, false},
        {MakeValue(ValueKind_Null), RValue_Real(0), 0, false},
    };
    int line = 0;
    for (const auto& c : cases) {
        ++line;
        EXPECT_EQ(Truth(AbstractEquals, c.x, c.y), c.abstractEquals) << "case " << line;
        EXPECT_EQ(StrictEquals(&c.x, &c.y), c.strictEquals) << "case " << line;
    }
    RValueRelease(&fiveText);
    RValueRelease(&otherText);
}

TEST_F(ScriptModeConversion, LessThanByPrefixThenCodePointThenNumber)
{
    // A text that is a prefix of the other is the smaller one. U+1F600 is above U+FFFF as a code
    // point, though in UTF-16 it starts with the unit 0xD83D, which is below 0xFFFF.
    const struct {
        const char* x;
        const char* y;
        double less;
    } texts[] = {
        {"b", "ab", 0}, {"ab", "abc", 1}, {"abc", "ab", 0}, {"ab", "ab", 0},
        {"\U0001F600", "\uFFFF", 0},  // code points, not UTF-16 units
        {"\uFFFF", "\U0001F600", 1},
        {"a\u00E9", "a\u00EA", 1},
    };
    for (const auto& c : texts) {
        RValue x = MakeString(c.x), y = MakeString(c.y);
        EXPECT_EQ(Truth(Less, x, y), c.less) << c.x << " < " << c.y;
        RValueRelease(&x);
        RValueRelease(&y);
    }
    const double inf = std::numeric_limits<double>::infinity();
    // NaN has no order, so the comparison answers undefined, which Truth returns as -1.
    EXPECT_EQ(Truth(Less, RValue_Real(std::nan("")), RValue_Real(1)), -1) << "undefined";
    EXPECT_EQ(Truth(Less, RValue_Real(1), RValue_Real(inf)), 1);
    EXPECT_EQ(Truth(Less, RValue_Real(-inf), RValue_Real(-inf)), 0);
    EXPECT_EQ(Truth(Less, RValue_Real(-0.0), RValue_Real(0.0)), 0);
    // The struct is converted through its valueOf first, so this compares 5 with 6.
    EXPECT_EQ(Truth(Less, FiveStruct(), RValue_Real(6)), 1);
}
