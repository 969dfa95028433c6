/*
 * Converts script values to primitives, numbers, texts and truths, and builds the equality and
 * ordering comparisons on those conversions, much as JavaScript defines them. Most conversions
 * write their result to `out` and return a status: done, failed, or propagating when a script
 * method called on the way did not finish normally. A propagating status is handed up at once, so
 * no further script code runs. Objects are reduced by OrdinaryToPrimitive, which calls their
 * valueOf and toString; the comparisons then work on the primitives that come back.
 */
#include "core/values/script_mode_conversion.h"

#include "core/errors/script_error.h"
#include "core/methods/method_call.h"
#include "core/methods/property_model.h"
#include "core/objects/instance_id.h"
#include "core/objects/kw_object_base.h"
#include "core/text/number_parse.h"
#include "core/text/number_text.h"
#include "core/text/number_truncation.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "platform/text/utf8_decode.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The quiet NaN with all 63 low bits set.
const double kNotANumber = std::bit_cast<double>(uint64_t{0x7FFFFFFFFFFFFFFF});
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kTwoTo32 = 4294967296.0;

// The Unicode space separators and the line and paragraph separators, with the ASCII controls
// 9 to 13 and the no-break space.
bool IsWhiteSpace(uint32_t c)
{
    // Settles the ASCII range first; the other controls below 0x20 are not white space.
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    switch (c) {
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
    }
}

// ASCII bytes are tested as they stand; only a lead byte of a longer sequence is decoded.
const char* SkipSpace(const char* text)
{
    for (;;) {
        const unsigned char lead = static_cast<unsigned char>(*text);
        if (lead < 0x80) {
            if (lead == 0 || !IsWhiteSpace(lead)) return text;
            ++text;
            continue;
        }
        // Decoding moves `next`, not `text`, so a character that is not white space stays unread
        // for the caller.
        const char* next = text;
        if (!IsWhiteSpace(UTF8_DecodeNext(&next))) return text;
        text = next;
    }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

RValue Number(double number) { return RValue_Real(number); }

bool IsNumberKind(uint32_t kind)
{
    return kind == ValueKind_Number || kind == ValueKind_Int32 || kind == ValueKind_Int64 || kind == ValueKind_Ref;
}

const char* TextOf(const RValue* value)
{
    const char* text = RValueStringText(value);
    return text ? text : "";
}

// The digits after "0x"; the accumulation wraps, as a 64-bit register does. Anything outside the
// int32 range is an int64.
const char* ReadHex(RValue* out, const char* digits, bool hexAsInt64)
{
    // "0x" with no digit after it is not a number. Null tells TextToNumberValue to leave that
    // result as it is.
    if (HexDigitValue(*digits) < 0) {
        *out = Number(kNotANumber);
        return nullptr;
    }
    uint64_t accumulated = 0;
    for (int digit; (digit = HexDigitValue(*digits)) >= 0; ++digits)
        accumulated = accumulated * 16 + static_cast<uint64_t>(digit);
    const int64_t value = static_cast<int64_t>(accumulated);
    // The test uses the signed value: 0xFFFFFFFF is 4294967295 and becomes an int64, while sixteen
    // F digits wrap to -1 and become an ordinary number.
    if (hexAsInt64 || value < INT32_MIN || value > INT32_MAX) {
        *out = RValue{.i64 = value, .flags = 0, .kind = ValueKind_Int64};
    } else {
        *out = Number(static_cast<double>(value));
    }
    return digits;
}

// Digits with an optional point, at most 15 significant digits in all and no exponent: both the
// digits and the power of ten are exact doubles, so one division rounds correctly. Null for any
// other number.
const char* ReadShortDecimal(const char* digits, double* number)
{
    // Indexed by the count of fraction digits, which the limit of 15 digits keeps within the
    // table.
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    uint64_t mantissa = 0;
    int32_t count = 0, fraction = 0;
    const char* c = digits;
    for (bool point = false;; ++c) {
        // Only the first point is taken. In "1.2.3" reading stops at the second one, and the text
        // left over makes the whole NaN.
        if (*c == '.' && !point) {
            point = true;
            continue;
        }
        if (!IsDigit(*c)) break;
        // Leading zeros count too, so a long run of them merely sends the number to the slower
        // path.
        if (++count > 15) return nullptr;
        mantissa = mantissa * 10 + static_cast<uint64_t>(*c - '0');
        // Adds 1 for each digit after the point: "3.14" gives mantissa 314 and fraction 2, hence
        // 314 / 100.
        fraction += point;
    }
    // The exponent shows up only after the digits were read, so the work so far is dropped and
    // ReadDecimal starts again from the first digit.
    if (*c == 'e' || *c == 'E') return nullptr;
    *number = static_cast<double>(mantissa) / kPowersOfTen[fraction];
    return c;
}

// A decimal number only: a sign, digits with an optional point, an optional exponent. Hexadecimal,
// "inf" and "nan" are not read here. Returns where the number ends (the text itself when there is
// none, with the number 0).
const char* ReadDecimal(const char* text, double* number)
{
    *number = 0.0;
    const char* digits = text + (*text == '+' || *text == '-');
    // A sign or a point alone is no number. Returning the start leaves those characters unread,
    // which TextToNumberValue turns into NaN.
    if (!IsDigit(*digits) && !(*digits == '.' && IsDigit(digits[1]))) return text;
    const char* end = ReadShortDecimal(digits, number);
    if (!end) {
        const std::from_chars_result read =
            std::from_chars(digits, digits + std::strlen(digits), *number, std::chars_format::general);
        // from_chars leaves the number unmodified when it is out of range, so ParseDouble reads it
        // instead, from a NUL-terminated copy that ends where from_chars stopped.
        if (read.ec == std::errc::result_out_of_range) ParseDouble(std::string(digits, read.ptr).c_str(), number);
        end = read.ptr;
    }
    // Applied last because the digits were read without their sign; "-0" therefore gives negative
    // zero.
    if (*text == '-') *number = -*number;
    return end;
}

// "Infinity" after an optional sign; null when the text does not spell it.
const char* ReadInfinity(RValue* out, const char* text)
{
    const bool signed_ = *text == '+' || *text == '-';
    // Whatever follows the eight letters is left to the caller, so "Infinityx" still ends as NaN.
    if (std::strncmp(text + signed_, "Infinity", 8) != 0) return nullptr;
    *out = Number(*text == '-' ? -kInfinity : kInfinity);
    return text + signed_ + 8;
}

// The number at `text` (white space already skipped); returns where it ends, or null when the
// result is already final.
const char* ReadNumber(RValue* out, const char* text, bool hexAsInt64)
{
    // Hexadecimal is recognised only without a sign: "-0x10" reads as -0 and stops at the x, so it
    // becomes NaN.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return ReadHex(out, text + 2, hexAsInt64);
    const char first = text[0] == '+' || text[0] == '-' ? text[1] : text[0];
    if (first == 'I') {
        if (const char* end = ReadInfinity(out, text)) return end;
    }
    double number;
    text = ReadDecimal(text, &number);
    *out = Number(number);
    return text;
}

// White space is allowed on both sides and an empty or blank text is 0. Anything else after the
// number spoils it: " 12 " gives 12, "12px" gives NaN.
void TextToNumberValue(RValue* out, const char* text, bool hexAsInt64)
{
    text = SkipSpace(text);
    if (*text == '\0') {
        *out = Number(0.0);
        return;
    }
    const char* end = ReadNumber(out, text, hexAsInt64);
    if (end && *SkipSpace(end) != '\0') *out = Number(kNotANumber);
}

// Int32, Ref and Int64 keep their number in integer fields; the default reads `real`, which both
// Number and Bool use.
double NumericPayload(const RValue* value)
{
    switch (RValueKind(value)) {
    case ValueKind_Int32:
    case ValueKind_Ref: return value->i32;
    case ValueKind_Int64: return static_cast<double>(value->i64);
    default: return value->real;
    }
}

void NumberToString(RValue* out, double number)
{
    if (std::isnan(number)) return RValueSetString(out, "NaN");
    if (std::isinf(number)) return RValueSetString(out, number < 0 ? "-Infinity" : "Infinity");
    // Negative zero equals 0 and so prints without its sign.
    if (number == 0) return RValueSetString(out, "0");
    char text[256];
    RValueSetString(out, FormatDouble(text, number, 0, sizeof text) ? text : "NaN");
}

// ToNumber into a double, for the integer conversions and comparisons; int64 texts become reals.
int32_t NumberValue(const RValue* value, double* number)
{
    RValue out = Number(0);
    // ToNumber leaves `out` alone when it fails, so the number is then 0 and only the status tells
    // the cases apart.
    const int32_t status = ToNumber(&out, value, false);
    *number = NumericPayload(&out);
    return status;
}

// Truncated toward zero and wrapped into 0..2^32-1; false for values that give 0.
bool WrapTo32Bits(double number, double* wrapped)
{
    if (std::isnan(number) || std::isinf(number) || number == 0) return false;
    const double truncated = std::trunc(number);
    // Tested before the cast, because a double outside the int64 range has no defined conversion.
    // The upper bound is exclusive since 2^63 itself does not fit.
    if (truncated < -9223372036854775808.0 || truncated >= 9223372036854775808.0) return false;
    *wrapped = static_cast<double>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(truncated))));
    return true;
}

// One attempt of OrdinaryToPrimitive: 0 found, 1 try the next name, 2 propagating.
int32_t TryMethod(KWObjectBase* object, const char* name, RValue* out)
{
    RValue property;
    GetProperty(object, name, &property);
    // A plain bitwise copy: the property's value is borrowed here and is not released. Only a
    // value produced by the getter is owned.
    RValue function = property;
    bool fromGetter = false;
    if (IsScriptProperty(&property)) {
        CallGetter(object, &function, &property);
        fromGetter = true;
    }
    // Frees a getter's function on every return below, and only after the call that uses it has
    // finished.
    struct Release {
        RValue* value;
        bool counted;
        ~Release()
        {
            if (counted) RValueFree(value);
        }
    } release{&function, fromGetter};
    if (!JS_IsCallable(&function)) return ConversionStatus_Failed;
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    if (CallMethodObject(object, object, &result, function.object, 0, nullptr) == CallStatus_Propagating) {
        RValueFree(&result);
        return ConversionStatus_Propagating;
    }
    // A method that returns an object has not produced a primitive. Its result is released and the
    // caller goes on to the other method.
    if (!ValueKind_IsPrimitive(RValueKind(&result))) {
        RValueFree(&result);
        return ConversionStatus_Failed;
    }
    // `out` is released before it takes over the result, so it must hold a valid value on entry.
    // The result moves across without being freed here.
    RValueFree(out);
    *out = result;
    return ConversionStatus_Done;
}

bool TextsEqual(const RValue* x, const RValue* y) { return std::strcmp(TextOf(x), TextOf(y)) == 0; }

bool SameObject(const RValue* x, const RValue* y) { return x->object == y->object; }

// Runs the comparison again with the converted side in its original place, then frees that
// temporary. Each pass replaces an object, a text or a truth by something simpler, so the
// recursion ends.
int32_t EqualsAfter(RValue* out, RValue* converted, const RValue* x, const RValue* y, bool convertedLeft)
{
    const int32_t status = convertedLeft ? AbstractEquals(out, converted, y) : AbstractEquals(out, x, converted);
    RValueFree(converted);
    return status;
}

int32_t CompareConverted(RValue* out, const RValue* x, const RValue* y, bool left, bool primitive)
{
    RValue converted{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    const RValue* side = left ? x : y;
    const int32_t status = primitive ? ToPrimitive(&converted, side, PrimitiveHint_None) : ToNumber(&converted, side, false);
    // Returned without a script error of its own. The temporary is still undefined, since the
    // conversions write it only on success.
    if (status == ConversionStatus_Propagating) return status;
    if (status != ConversionStatus_Done) {
        RValueFree(&converted);
        if (primitive) ScriptError("Failed to convert %s-hand-side of == to a primitive.", left ? "left" : "right");
        else ScriptError("Failed to convert %s-hand-side of == to a number.", left ? "left" : "right");
        return ConversionStatus_Failed;
    }
    return EqualsAfter(out, &converted, x, y, left);
}

bool SameKindEquals(const RValue* x, const RValue* y)
{
    // Numbers compare as doubles, so NaN does not equal itself while 0 equals -0.
    switch (RValueKind(x)) {
    case ValueKind_Number: return x->real == y->real;
    case ValueKind_String: return TextsEqual(x, y);
    case ValueKind_Undefined:
    case ValueKind_Null: return true;
    case ValueKind_Object: return SameObject(x, y);
    case ValueKind_Bool: return x->real == y->real;
    default: return false;
    }
}

// Both strings: by prefix, then by the first code point that differs.
bool TextLessThan(const char* x, const char* y)
{
    const size_t xLength = std::strlen(x), yLength = std::strlen(y);
    // Catches equal texts and any x that begins with y: "abc" is not less than "ab".
    if (yLength <= xLength && std::strncmp(x, y, yLength) == 0) return false;
    // Here x is a proper prefix of y, as in "ab" and "abc". Past this line the texts differ in
    // some byte before either one ends.
    if (std::strncmp(x, y, xLength) == 0) return true;
    while (*x && *y) {
        const uint32_t a = UTF8_DecodeNext(&x), b = UTF8_DecodeNext(&y);
        if (a != b) return a < b;
    }
    // Reached only when different bytes decoded to the same code points all the way through.
    ScriptError("I don't think we should get here...");
    return false;
}

bool NumberLessThan(double x, double y)
{
    // Taken first so that equal infinities, and 0 against -0, are not less. NaN is already
    // excluded by LessThan.
    if (x == y) return false;
    if (x == kInfinity) return false;
    if (y == kInfinity) return true;
    if (y == -kInfinity) return false;
    if (x == -kInfinity) return true;
    return x < y;
}

// Comparison results are the numbers 1 and 0, not Bool values. `out` is overwritten without being
// released, so it must not own anything.
void SetTruth(RValue* out, bool truth) { *out = Number(truth ? 1.0 : 0.0); }

}  // namespace

// Primitives are copied as they are and ignore the hint; only an object with a non-null pointer
// runs script methods.
int32_t ToPrimitive(RValue* out, const RValue* value, int32_t hint)
{
    const uint32_t kind = RValueKind(value);
    if (ValueKind_IsPrimitive(kind)) {
        RValueSet(out, value);
        return ConversionStatus_Done;
    }
    if (kind == ValueKind_Object && value->object) return OrdinaryToPrimitive(value->object, out, hint);
    ScriptError("unhandled type for F_JS_ToPrimitive (%d)", kind);
    return ConversionStatus_Failed;
}

int32_t OrdinaryToPrimitive(KWObjectBase* object, RValue* out, int32_t hint)
{
    bool textFirst = hint == PrimitiveHint_String;
    // The two integer kinds count as number hints, so valueOf goes first for them. With no hint
    // the class decides: "Date" starts with toString, others with valueOf.
    if (hint != PrimitiveHint_String && hint != PrimitiveHint_Number && hint != ValueKind_Int32 &&
        hint != ValueKind_Int64)
        textFirst = object->className && std::strcmp(object->className, "Date") == 0;
    const char* order[2] = {textFirst ? "toString" : "valueOf", textFirst ? "valueOf" : "toString"};
    for (const char* name : order) {
        const int32_t status = TryMethod(object, name, out);
        // Only a failure moves on to the second name; after a propagating call the other method
        // must not run.
        if (status != ConversionStatus_Failed) return status;
    }
    return ConversionStatus_Failed;
}

// `out` is overwritten without a release and stays untouched on failure. The result is a Number,
// except that a hexadecimal text can give an Int64.
int32_t ToNumber(RValue* out, const RValue* value, bool hexAsInt64)
{
    switch (RValueKind(value)) {
    case ValueKind_Number:
    case ValueKind_Bool: *out = Number(value->real); return ConversionStatus_Done;
    case ValueKind_Undefined:
    case ValueKind_Null: *out = Number(0.0); return ConversionStatus_Done;
    case ValueKind_Int32:
    case ValueKind_Ref: *out = Number(value->i32); return ConversionStatus_Done;
    case ValueKind_Int64: *out = Number(static_cast<double>(value->i64)); return ConversionStatus_Done;
    case ValueKind_String: TextToNumberValue(out, TextOf(value), hexAsInt64); return ConversionStatus_Done;
    case ValueKind_Object: {
        if (!value->object) return ConversionStatus_Failed;
        // An instance stands for its id, and none of its methods are called.
        if (value->object->objectKind == ObjectKind_Instance) {
            *out = Number(Instance_IdOf(value->object));
            return ConversionStatus_Done;
        }
        RValue primitive{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        const int32_t status = ToPrimitive(&primitive, value, PrimitiveHint_Number);
        // The value passed on is a primitive, so the nested call does not come back to this case.
        const int32_t result = status == ConversionStatus_Done ? ToNumber(out, &primitive, hexAsInt64) : status;
        RValueFree(&primitive);
        return result;
    }
    default: return ConversionStatus_Failed;
    }
}

int32_t ToString(RValue* out, const RValue* value)
{
    switch (RValueKind(value)) {
    case ValueKind_Number:
    case ValueKind_Int32:
    case ValueKind_Int64:
    case ValueKind_Ref: NumberToString(out, NumericPayload(value)); return ConversionStatus_Done;
    case ValueKind_String: RValueSet(out, value); return ConversionStatus_Done;
    case ValueKind_Undefined: RValueSetString(out, "undefined"); return ConversionStatus_Done;
    case ValueKind_Null: RValueSetString(out, "null"); return ConversionStatus_Done;
    case ValueKind_Bool: RValueSetString(out, value->real != 0 ? "true" : "false"); return ConversionStatus_Done;
    case ValueKind_Object: {
        RValue primitive{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        const int32_t status = ToPrimitive(&primitive, value, PrimitiveHint_String);
        // The same single step as in ToNumber, but asking for a text first; a status other than
        // done leaves `out` as it was.
        const int32_t result = status == ConversionStatus_Done ? ToString(out, &primitive) : status;
        RValueFree(&primitive);
        return result;
    }
    default: RValueSetString(out, "[[unknown]]"); return ConversionStatus_Done;
    }
}

bool ToBoolean(const RValue* value)
{
    switch (RValueKind(value)) {
    case ValueKind_Number:
    case ValueKind_Int32:
    case ValueKind_Int64:
    case ValueKind_Ref: {
        const double number = NumericPayload(value);
        // NaN is false like 0, although it compares unequal to it.
        return number != 0 && !std::isnan(number);
    }
    // Decided by kind alone, without looking at the object or calling its methods.
    case ValueKind_Object: return true;
    case ValueKind_String: return *TextOf(value) != '\0';
    case ValueKind_Bool: return value->real != 0;
    case ValueKind_Undefined:
    case ValueKind_Null: return false;
    default: ScriptError("unhandled type (%d) for JS_ToBoolean", RValueKind(value)); return false;
    }
}

int32_t ToInt32(RValue* out, const RValue* value)
{
    double number, wrapped;
    const int32_t status = NumberValue(value, &number);
    if (status != ConversionStatus_Done) return status;
    if (!WrapTo32Bits(number, &wrapped)) wrapped = 0;
    *out = Number(wrapped >= 2147483648.0 ? wrapped - kTwoTo32 : wrapped);
    return ConversionStatus_Done;
}

int32_t ToUint32(RValue* out, const RValue* value)
{
    double number, wrapped;
    const int32_t status = NumberValue(value, &number);
    if (status != ConversionStatus_Done) return status;
    if (!WrapTo32Bits(number, &wrapped)) wrapped = 0;
    *out = Number(wrapped);
    return ConversionStatus_Done;
}

// Equal kinds are settled directly; otherwise one side is converted and the comparison repeats.
// For true == "1" the left side becomes 1, then the text becomes 1, and the two numbers match.
int32_t AbstractEquals(RValue* out, const RValue* x, const RValue* y)
{
    const uint32_t xKind = RValueKind(x), yKind = RValueKind(y);
    if (xKind == yKind) {
        SetTruth(out, SameKindEquals(x, y));
        return ConversionStatus_Done;
    }
    const auto isNil = [](uint32_t kind) { return kind == ValueKind_Undefined || kind == ValueKind_Null; };
    // Undefined and null equal each other without any conversion. Against a number neither is
    // converted, so null == false becomes null against 0 and gives 0.
    if (isNil(xKind) && isNil(yKind)) {
        SetTruth(out, true);
        return ConversionStatus_Done;
    }
    // The right side is examined first, so with a Bool on the right and another kind on the left
    // it is the right that becomes a number.
    if ((xKind == ValueKind_Number && yKind == ValueKind_String) || yKind == ValueKind_Bool)
        return CompareConverted(out, x, y, false, false);
    if ((xKind == ValueKind_String && yKind == ValueKind_Number) || xKind == ValueKind_Bool)
        return CompareConverted(out, x, y, true, false);
    const auto isNumberOrText = [](uint32_t kind) { return kind == ValueKind_Number || kind == ValueKind_String; };
    // The object is reduced to a primitive rather than a number, so against a text it can still
    // compare as text.
    if (xKind == ValueKind_Object && isNumberOrText(yKind)) return CompareConverted(out, x, y, true, true);
    if (yKind == ValueKind_Object && isNumberOrText(xKind)) return CompareConverted(out, x, y, false, true);
    SetTruth(out, false);
    return ConversionStatus_Done;
}

bool StrictEquals(const RValue* x, const RValue* y)
{
    const uint32_t xKind = RValueKind(x), yKind = RValueKind(y);
    const auto comparable = [](uint32_t kind) { return IsNumberKind(kind) || kind == ValueKind_Bool; };
    if (xKind != yKind && !(comparable(xKind) && comparable(yKind))) return false;
    switch (xKind) {
    case ValueKind_Number: {
        // After the kind test y may be any number kind or a Bool, so NumericPayload picks the
        // field that its kind uses.
        const double right = NumericPayload(y);
        if (std::isnan(x->real) || std::isnan(right)) return false;
        return x->real == right;
    }
    case ValueKind_Bool: return x->real == NumericPayload(y);
    case ValueKind_String: return TextsEqual(x, y);
    case ValueKind_Undefined:
    case ValueKind_Null: return true;
    case ValueKind_Object: return SameObject(x, y);
    default: return false;
    }
}

// The kinds must match exactly: a Number 1 and an Int32 1 differ here, while StrictEquals accepts
// them with the Number on the left.
bool SameValue(const RValue* x, const RValue* y)
{
    const uint32_t kind = RValueKind(x);
    if (kind != RValueKind(y)) return false;
    if (IsNumberKind(kind)) return NumericPayload(x) == NumericPayload(y);
    switch (kind) {
    case ValueKind_String: return TextsEqual(x, y);
    case ValueKind_Undefined:
    case ValueKind_Null: return true;
    case ValueKind_Object: return SameObject(x, y);
    default: return false;
    }
}

// `leftFirst` changes only the order in which the operands are converted, which scripts can notice
// through their methods. px always holds x and py always holds y, so the comparison itself keeps
// its direction.
int32_t LessThan(RValue* out, const RValue* x, const RValue* y, bool leftFirst)
{
    RValue px{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined}, py = px;
    // Both start as undefined, so they can be freed on every return, even when the second was
    // never converted.
    struct Release {
        RValue* values[2];
        ~Release()
        {
            for (RValue* value : values) RValueFree(value);
        }
    } release{{&px, &py}};
    const RValue* first = leftFirst ? x : y;
    const RValue* second = leftFirst ? y : x;
    RValue* firstOut = leftFirst ? &px : &py;
    RValue* secondOut = leftFirst ? &py : &px;
    int32_t status = ToPrimitive(firstOut, first, PrimitiveHint_None);
    if (status == ConversionStatus_Done) status = ToPrimitive(secondOut, second, PrimitiveHint_None);
    if (status == ConversionStatus_Propagating) return status;
    if (status != ConversionStatus_Done) {
        ScriptError("Comparison failed to convert left argument to primitive value.");
        return ConversionStatus_Failed;
    }
    // Text order applies only when both are strings: "10" is less than "9", but "10" against the
    // number 9 compares as numbers and is not.
    if (RValueKind(&px) == ValueKind_String && RValueKind(&py) == ValueKind_String) {
        SetTruth(out, TextLessThan(TextOf(&px), TextOf(&py)));
        return ConversionStatus_Done;
    }
    double nx, ny;
    if ((status = NumberValue(&px, &nx)) != ConversionStatus_Done) return status;
    if ((status = NumberValue(&py, &ny)) != ConversionStatus_Done) return status;
    // NaN has no order, so the answer is undefined rather than 0, and the status is still done.
    if (std::isnan(nx) || std::isnan(ny)) {
        *out = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        return ConversionStatus_Done;
    }
    SetTruth(out, NumberLessThan(nx, ny));
    return ConversionStatus_Done;
}
