/*
 * Orders two script values of any kinds and hashes single values as keys. A comparison masks both
 * kind words, then tries the kind pairs in a fixed order, and the first rule that fits decides:
 * -1, 0 or 1, or -2 where undefined meets a scalar or object. Both hashes share one routine that
 * picks which bytes of a value count, and differ only in how they mix them: one by CRC-32, the
 * other by a multiplying mixer. The comparison takes its tolerance as an argument, while the
 * stored precision is an atomic set separately.
 */
#include "core/values/value_compare.h"

#include "core/collections/checksum_crc32.h"
#include "core/errors/script_error.h"
#include "core/text/number_truncation.h"
#include "core/text/shared_text.h"
#include "core/values/value_conversion.h"

#include <bit>
#include <cmath>
#include <cstring>

double MathEpsilon = 0.00001;
std::atomic<double> DsPrecision{0.00000001};

namespace {

// Kept apart from -1, 0 and 1, so tests for "equal" and "greater than 0" both fail on it; a bare
// "less than 0" test would still accept it.
constexpr int kUnordered = -2;

const char* ComparedText(const RValue* value)
{
    // A missing record and a record with null text both read as "", so callers can dereference the
    // result without a check.
    return value->text && value->text->text ? value->text->text : "";
}

bool HasText(const RValue* value) { return *ComparedText(value) != '\0'; }

bool IsNumeric(uint32_t kind)
{
    return kind == ValueKind_Number || kind == ValueKind_Bool || kind == ValueKind_Int32 || kind == ValueKind_Ref ||
           kind == ValueKind_Int64;
}

bool IsInt32Like(uint32_t kind) { return kind == ValueKind_Int32 || kind == ValueKind_Ref; }

// The kinds that an unset value, an array or undefined may not be compared with.
bool IsScalarOrObject(uint32_t kind) { return IsNumeric(kind) || kind == ValueKind_Object; }

// Compares instead of subtracting, since a difference such as INT64_MIN - 1 would overflow.
int Sign(int64_t left, int64_t right) { return left < right ? -1 : (left > right ? 1 : 0); }

int ByTolerance(double difference, double tolerance)
{
    // A difference of exactly the tolerance still counts as equal. A NaN difference fails both
    // tests and gives 1.
    if (std::fabs(difference) <= tolerance) return 0;
    return difference < 0 ? -1 : 1;
}

int CompareReals(double left, double right, double tolerance)
{
    double difference = left - right;
    // Two infinities of the same sign subtract to NaN but must be equal. Any other NaN comes from
    // a NaN operand; twice a positive tolerance lies outside the equal band, so the result is 1
    // whichever side held it.
    if (std::isnan(difference)) difference = std::isinf(left) && std::isinf(right) ? 0.0 : 2.0 * tolerance;
    return ByTolerance(difference, tolerance);
}

int CompareIntegerKinds(const RValue* left, uint32_t leftKind, const RValue* right, uint32_t rightKind)
{
    // Two refs carry the same high bits, so their whole payloads can be compared. Against an int64
    // only the low 32 bits, the id, may be read: a ref to 5 holds 0x7FF8000000000005 as a word but
    // must equal int64 5.
    if (leftKind == ValueKind_Ref && rightKind == ValueKind_Ref) return Sign(left->i64, right->i64);
    int64_t l = leftKind == ValueKind_Int64 ? left->i64 : left->i32;
    int64_t r = rightKind == ValueKind_Int64 ? right->i64 : right->i32;
    return Sign(l, r);
}

// Two values of the numeric kinds; int32 against ref is not a numeric pair.
int CompareNumbers(const RValue* left, uint32_t leftKind, const RValue* right, uint32_t rightKind, double tolerance)
{
    bool leftReal = leftKind == ValueKind_Number, rightReal = rightKind == ValueKind_Number;
    bool leftBool = leftKind == ValueKind_Bool, rightBool = rightKind == ValueKind_Bool;
    // A bool keeps its truth in the real field, so both kinds can share the tolerant path.
    if ((leftReal || leftBool) && (rightReal || rightBool)) return CompareReals(left->real, right->real, tolerance);
    if (leftReal || rightReal) {
        const RValue* integer = leftReal ? right : left;
        uint32_t integerKind = leftReal ? rightKind : leftKind;
        if (integerKind == ValueKind_Int64) {
            double other = static_cast<double>(integer->i64);
            return ByTolerance(leftReal ? left->real - other : other - right->real, tolerance);
        }
        // Both sides are rounded to float before the subtraction, so int32 16777217 equals the
        // real 16777216. Doing this in double would change which pairs are equal.
        float other = static_cast<float>(integer->i32);
        float difference = leftReal ? static_cast<float>(left->real) - other : other - static_cast<float>(right->real);
        return ByTolerance(difference, tolerance);
    }
    // Just one side is a bool here, as two bools returned above. Its truth is truncated to the
    // integer's width and compared exactly, without the tolerance: true against int32 2 is 1
    // against 2, so -1.
    if (leftBool || rightBool) {
        const RValue* integer = leftBool ? right : left;
        bool wide = (leftBool ? rightKind : leftKind) == ValueKind_Int64;
        double truth = leftBool ? left->real : right->real;
        int64_t boolean = wide ? TruncateToInt64(truth) : TruncateToInt32(truth);
        int64_t other = wide ? integer->i64 : integer->i32;
        return leftBool ? Sign(boolean, other) : Sign(other, boolean);
    }
    return CompareIntegerKinds(left, leftKind, right, rightKind);
}

// A string without text equals the empty text and is greater than any other, on either side.
int CompareStrings(const RValue* left, const RValue* right)
{
    if (!HasText(left) || !HasText(right)) return HasText(left) == HasText(right) ? 0 : 1;
    // strcmp promises only the sign of its result; normalising it keeps a returned -2 from being
    // taken for kUnordered.
    int order = std::strcmp(ComparedText(left), ComparedText(right));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// A string against a number: the text is converted to the number's kind; a failed conversion gives 1.
int CompareStringWithNumber(const RValue* left, const RValue* right, uint32_t leftKind, uint32_t rightKind,
                            bool report)
{
    bool stringLeft = leftKind == ValueKind_String;
    const RValue* number = stringLeft ? right : left;
    uint32_t numberKind = stringLeft ? rightKind : leftKind;
    const char* text = ComparedText(stringLeft ? left : right);
    int64_t converted, other;
    if (numberKind == ValueKind_Number) {
        bool failed;
        const double value = RValue_ToFloatStrict(text, report, &failed);
        if (failed) return 1;
        // No tolerance applies to a converted text: "0.500001" against 0.5 gives 1, though two
        // numbers that close would be equal under a tolerance of 0.00001.
        double difference = stringLeft ? value - number->real : number->real - value;
        if (std::isnan(difference) && std::isinf(value) && std::isinf(number->real)) return 0;
        return difference == 0 ? 0 : (difference < 0 ? -1 : 1);
    }
    if (numberKind == ValueKind_Bool) {
        bool failed;
        converted = RValue_ToBoolStrict(text, report, &failed);
        if (failed) return 1;
        other = TruncateToInt32(number->real);
    } else {
        bool failed;
        converted = RValue_ToInt64Strict(text, report, &failed);
        if (failed) return 1;
        bool narrow = IsInt32Like(numberKind);
        // Keeps the low 32 bits to match the width of the other side, so a converted 4294967297
        // compares as 1.
        if (narrow) converted = static_cast<int32_t>(static_cast<uint32_t>(converted));
        other = narrow ? number->i32 : number->i64;
    }
    return stringLeft ? Sign(converted, other) : Sign(other, converted);
}

int CompareArray(const RValue* left, const RValue* right, uint32_t leftKind, uint32_t rightKind, bool report)
{
    // Arrays are equal only when they share the same non-null storage; their elements are not
    // looked at.
    if (leftKind == rightKind) return left->array && left->array == right->array ? 0 : 1;
    const RValue* array = leftKind == ValueKind_Array ? left : right;
    uint32_t otherKind = leftKind == ValueKind_Array ? rightKind : leftKind;
    // An array value without storage equals undefined.
    if (otherKind == ValueKind_Undefined) return array->array ? 1 : 0;
    if (report) ScriptError("Illegal array use");
    return 1;
}

int CompareAddresses(const RValue* left, const RValue* right)
{
    if (left->ptr == right->ptr) return 0;
    return reinterpret_cast<uintptr_t>(left->ptr) < reinterpret_cast<uintptr_t>(right->ptr) ? 1 : -1;
}

bool Involves(uint32_t leftKind, uint32_t rightKind, uint32_t kind, bool (*other)(uint32_t))
{
    // Accepts the pair in either order but does not swap it, so the routine called next must still
    // work out which side holds which kind.
    return (leftKind == kind && other(rightKind)) || (rightKind == kind && other(leftKind));
}

// Strings, undefined, null and pointers are left out: unset against one of these is not reported
// and reaches the final fallback, which gives 1.
bool IsUnsetPartner(uint32_t kind) { return IsScalarOrObject(kind) || kind == ValueKind_Array || kind == ValueKind_Unset; }
bool IsStringPartner(uint32_t kind) { return IsNumeric(kind); }
bool IsArrayPartner(uint32_t kind) { return IsScalarOrObject(kind) || kind == ValueKind_Undefined || kind == ValueKind_Array; }


// The kinds that hash as a real read their number without the reporting conversion: a kind with
// no number (null, iterator, any other) hashes as the conversion's fallback 0.
double HashedNumber(const RValue* value)
{
    switch (RValueKind(value)) {
    case ValueKind_Bool: return value->real;
    case ValueKind_Int32:
    // Reads the id rather than the payload, so a ref to 5, int32 5 and the real 5 all hash the
    // same bytes, those of 5.0.
    case ValueKind_Ref: return value->i32;
    case ValueKind_Int64: return static_cast<double>(value->i64);
    default: return 0.0;
    }
}

// The bytes a key hashes by: the eight of a word (a real's, an address's; the other numeric kinds
// as a real) to `word`, or a text and its length (to be read up to its first NUL; null for none)
// to `text`. Undefined and unset hash as 0.
template <typename Word, typename Text>
uint32_t HashKeyBytes(const RValue* value, Word word, Text text)
{
    const auto wordOf = [](const void* bytes) {
        uint64_t bits;
        std::memcpy(&bits, bytes, sizeof bits);
        return bits;
    };
    // wordOf copies eight bytes whatever it is given, so a narrower pointer would make it read
    // past the field.
    static_assert(sizeof value->real == 8 && sizeof value->ptr == 8);
    switch (RValueKind(value)) {
    case ValueKind_Number: return word(wordOf(&value->real));
    case ValueKind_String: return text(value->text ? value->text->text : nullptr, value->text ? size_t(SharedText_Length(value->text)) : 0);
    // These kinds hash by address, so writing into the target leaves the hash unchanged.
    case ValueKind_Array:
    case ValueKind_Ptr:
    case ValueKind_Vec3:
    case ValueKind_Object:
    case ValueKind_Vec4:
    case ValueKind_Vec44:
    case ValueKind_Accessor: return word(wordOf(&value->ptr));
    case ValueKind_Undefined:
    case ValueKind_Unset: return 0;
    default: {
        const double number = HashedNumber(value);
        return word(wordOf(&number));
    }
    }
}

// The finaliser of splitmix64: every bit of the word reaches every bit of the result.
uint64_t MixWord(uint64_t word)
{
    // Each step can be undone, so different words stay different until Folded narrows them; the
    // word 0 stays 0.
    word = (word ^ (word >> 30)) * 0xBF58476D1CE4E5B9ull;
    word = (word ^ (word >> 27)) * 0x94D049BB133111EBull;
    return word ^ (word >> 31);
}

// Brings the high half into the low one, so that the cut to 32 bits still depends on both.
uint32_t Folded(uint64_t word) { return uint32_t(word ^ (word >> 32)); }

// A text's bytes up to its first NUL (at most `length`), mixed eight at a step with their count,
// as short texts are most keys.
uint32_t SpreadText(const char* text, size_t length)
{
    const auto* data = reinterpret_cast<const unsigned char*>(text);
    uint64_t state = 0;
    size_t read = 0;
    for (; read + 8 <= length; read += 8) {
        uint64_t word;
        std::memcpy(&word, data + read, sizeof word);
        // Sets the top bit of each zero byte. A borrow can also mark bytes above the first zero,
        // but the lowest mark is exact, and with the low byte first in memory it belongs to the
        // earliest NUL.
        const uint64_t zeros = (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
        if (zeros != 0) {
            const int bits = std::countr_zero(zeros) & ~7;
            // Must give what the tail path below gives for the same text. For "abc" followed by a
            // NUL, bits is 24, the mask keeps three bytes and the count is 3, just as when length
            // itself is 3.
            return Folded(MixWord(state ^ (word & ((uint64_t{1} << bits) - 1)) ^ (uint64_t(read + size_t(bits / 8)) << 56)));
        }
        state = MixWord(state ^ word);
    }
    uint64_t tail = 0;
    // Fewer than eight bytes remain, so the tail fills at most bits 0 to 55 and leaves the top
    // byte to the count, of which only the low 8 bits survive the shift.
    for (; read < length && data[read] != 0; ++read) tail |= uint64_t(data[read]) << (8 * (read % 8));
    return Folded(MixWord(state ^ tail ^ (uint64_t(read) << 56)));
}

}  // namespace

int RValue_CompareAny(const RValue* left, const RValue* right, double tolerance, bool reportErrors)
{
    uint32_t leftKind = RValueKind(left), rightKind = RValueKind(right);
    // Comes first, before any payload is read, and reports whatever reportErrors says; the pair
    // then counts as equal.
    if (Involves(leftKind, rightKind, ValueKind_Unset, IsUnsetPartner)) {
        ScriptError("Cannot compare unset variables");
        return 0;
    }
    // An int32 and a ref are kept out of the numeric path, so int32 5 against a ref to 5 reaches
    // the last line and gives 1 in either order.
    bool int32AgainstRef = IsInt32Like(leftKind) && IsInt32Like(rightKind) && leftKind != rightKind;
    if (IsNumeric(leftKind) && IsNumeric(rightKind) && !int32AgainstRef)
        return CompareNumbers(left, leftKind, right, rightKind, tolerance);
    if (leftKind == ValueKind_String && rightKind == ValueKind_String) return CompareStrings(left, right);
    if (Involves(leftKind, rightKind, ValueKind_String, IsStringPartner))
        return CompareStringWithNumber(left, right, leftKind, rightKind, reportErrors);
    if (Involves(leftKind, rightKind, ValueKind_Array, IsArrayPartner))
        return CompareArray(left, right, leftKind, rightKind, reportErrors);
    if (leftKind == ValueKind_Undefined && rightKind == ValueKind_Undefined) return 0;
    if (Involves(leftKind, rightKind, ValueKind_Undefined, IsScalarOrObject)) return kUnordered;
    if (leftKind == rightKind && (leftKind == ValueKind_Ptr || leftKind == ValueKind_Object))
        return CompareAddresses(left, right);
    // Pairs without a rule: a number against an object gives -1, and 1 when swapped, while an
    // object against a string gives 1 both ways.
    return leftKind == ValueKind_Number ? -1 : 1;
}

double Ds_SetPrecision(double precision)
{
    const double magnitude = std::fabs(precision);
    // Stores the magnitude, so -0.01 becomes 0.01. Relaxed order makes the value itself atomic but
    // publishes no other data with it.
    DsPrecision.store(magnitude, std::memory_order_relaxed);
    return magnitude;
}

uint32_t RValue_Hash(const RValue* value)
{
    return HashKeyBytes(value, [](uint64_t word) { return Crc32_Buffer(&word, sizeof word); },
                        [](const char* text, size_t length) { return text != nullptr ? Crc32_Text(text, length) : Crc32_String(nullptr); });
}

uint32_t RValue_SpreadHash(const RValue* value)
{
    // A null text is passed with length 0, so SpreadText never reads through the pointer and gives
    // 0, as for an empty text. These hashes do not match those of RValue_Hash, so a table must
    // keep to one of the two.
    return HashKeyBytes(value, [](uint64_t word) { return Folded(MixWord(word)); },
                        [](const char* text, size_t length) { return SpreadText(text, text != nullptr ? length : 0); });
}
