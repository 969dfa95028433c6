#include "core/values/script_mode_conversion.h"

#include "core/objects/instance_id.h"
#include "core/objects/kw_object_base.h"
#include "core/text/number_parse.h"
#include "core/text/shared_text.h"

#include <bit>
#include <cstring>
#include <limits>

namespace {

// The quiet NaN with all 63 low bits set.
const double kNotANumber = std::bit_cast<double>(uint64_t{0x7FFFFFFFFFFFFFFF});

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const char* SkipSpace(const char* text)
{
    while (IsSpace(*text)) ++text;
    return text;
}

void SetNumber(RValue* out, double number) { *out = RValue_Real(number); }

// The digits after "0x"; the accumulation wraps, as a 64-bit register does.
const char* ReadHex(RValue* out, const char* digits, bool hexAsInt64)
{
    if (HexDigitValue(*digits) < 0) {
        SetNumber(out, kNotANumber);
        return nullptr;
    }
    uint64_t accumulated = 0;
    for (int digit; (digit = HexDigitValue(*digits)) >= 0; ++digits)
        accumulated = accumulated * 16 + static_cast<uint64_t>(digit);
    const int64_t value = static_cast<int64_t>(accumulated);
    if (hexAsInt64 || value < INT32_MIN || value > int64_t{UINT32_MAX}) {
        out->i64 = value;
        out->flags = 0;
        out->kind = ValueKind_Int64;
    } else {
        SetNumber(out, static_cast<double>(value));
    }
    return digits;
}

// The number at `text` (white space already skipped); returns where it ends, or null when the
// result is already final.
const char* ReadNumber(RValue* out, const char* text, bool hexAsInt64)
{
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return ReadHex(out, text + 2, hexAsInt64);
    if (std::strncmp(text, "+Infinity", 9) == 0 || std::strncmp(text, "-Infinity", 9) == 0) {
        SetNumber(out, text[0] == '-' ? -kInfinity : kInfinity);
        return text + 9;
    }
    if (std::strncmp(text, "Infinity", 8) == 0) {
        SetNumber(out, kInfinity);
        return text + 8;
    }
    double number = 0.0;
    if (*text == '+' || *text == '-' || *text == '.' || (*text >= '0' && *text <= '9'))
        text = ParseDouble(text, &number);
    SetNumber(out, number);
    return text;
}

void TextToNumberValue(RValue* out, const char* text, bool hexAsInt64)
{
    text = SkipSpace(text);
    if (*text == '\0') return SetNumber(out, 0.0);
    const char* end = ReadNumber(out, text, hexAsInt64);
    if (end && *SkipSpace(end) != '\0') SetNumber(out, kNotANumber);
}

}  // namespace

int32_t ToNumber(RValue* out, const RValue* value, bool hexAsInt64)
{
    switch (RValueKind(value)) {
    case ValueKind_Number:
    case ValueKind_Bool: SetNumber(out, value->real); return ConversionStatus_Done;
    case ValueKind_Undefined:
    case ValueKind_Null: SetNumber(out, 0.0); return ConversionStatus_Done;
    case ValueKind_Int32:
    case ValueKind_Ref: SetNumber(out, value->i32); return ConversionStatus_Done;
    case ValueKind_Int64: SetNumber(out, static_cast<double>(value->i64)); return ConversionStatus_Done;
    case ValueKind_String:
        TextToNumberValue(out, value->text && value->text->text ? value->text->text : "", hexAsInt64);
        return ConversionStatus_Done;
    case ValueKind_Object:
        if (!value->object || value->object->objectKind != ObjectKind_Instance) return ConversionStatus_Failed;
        SetNumber(out, Instance_IdOf(value->object));
        return ConversionStatus_Done;
    default: return ConversionStatus_Failed;
    }
}
