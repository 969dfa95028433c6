#include "core/values/script_mode_conversion.h"

#include "core/gc/collector_test_support.h"
#include "core/values/value_copy.h"
#include "core/values/value_test_support.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {

using ScriptModeConversion = CollectorTest;

constexpr uint64_t kNaNBits = 0x7FFFFFFFFFFFFFFF;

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
    for (const char* text : {"12abc", "abc", "0xG", "Infinityx", "1 2"}) {
        RValue out = NumberOf(text);
        EXPECT_EQ(out.kind, ValueKind_Number) << text;
        EXPECT_EQ(std::bit_cast<uint64_t>(out.real), kNaNBits) << text;
    }
}

TEST_F(ScriptModeConversion, HexadecimalBeyondThe32BitRangeIsAnInt64)
{
    RValue wide = NumberOf("0xFFFFFFFF");
    EXPECT_EQ(wide.kind, ValueKind_Number) << "2^32 - 1 still fits";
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
    out = MakeValue(ValueKind_Unset);
    EXPECT_EQ(ToNumber(&out, &array, false), ConversionStatus_Failed);
    EXPECT_EQ(out.kind, ValueKind_Unset) << "left as the caller set it";
}
