// The conversion instruction: typed items from one type to another, and the rule-based truth and
// number conversions of values.
#include "script/vm/vm_items.h"

#include "core/errors/script_error.h"
#include "core/errors/script_exception.h"
#include "core/text/number_truncation.h"
#include "core/text/shared_text.h"
#include "core/text/text_buffer.h"
#include "core/values/script_mode_conversion.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "core/values/value_text.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace {

// A source reduced to one of the typed forms: d, f, i, l, b or s.
struct Source {
    // Names the form and so the member that holds the item: d for a double, l for either integer
    // or a bool, text for a string.
    uint32_t type = Type_Double;
    double d = 0;
    int64_t l = 0;
    // The reference taken off the stack. PushConverted must either release it or hand it on in the
    // result, exactly once.
    SharedText* text = nullptr;
    bool undefinedOrNull = false;
};

SharedText* Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
SharedText* Formatted(const char* format, ...)
{
    // Long enough for the formats used here: a 64-bit integer takes at most 20 characters, and %g
    // fewer.
    char text[64];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return VM_NewText(text);
}

// Takes the item off the stack and advances the caller's sp past it. A typed item pops by its own
// size, while a value is sorted by its kind into the nearest typed form. An undefined or null
// value is accepted only on the way to a bool.
Source PopSource(VMExec* run, uint8_t*& sp, uint32_t type, uint32_t destination)
{
    Source source;
    source.type = type;
    switch (type) {
    case Type_Double: source.d = VM_Pop<double>(run, sp); return source;
    case Type_Float:
        // Every later step reads a float as the double it widens to.
        source.type = Type_Double;
        source.d = VM_Pop<float>(run, sp);
        return source;
    case Type_Int32:
    case Type_Bool: source.l = VM_Pop<int32_t>(run, sp); return source;
    case Type_Int64: source.l = VM_Pop<int64_t>(run, sp); return source;
    case Type_String: source.text = VM_Pop<SharedText*>(run, sp); return source;
    case Type_Variable: break;
    default: VM_Error(run, "DoConv :: Execution Error");
    }
    // The value is read in place, and sp moves past it only at the end, once its kind has been
    // accepted.
    VM_NeedItems(run, sp, sizeof(RValue));
    RValue value = VM_Load<RValue>(sp);
    switch (RValueKind(&value)) {
    case ValueKind_Number:
    // A boolean value carries its truth in real, so it goes on as a double: converted to a string
    // it gives 1, where a typed bool gives true.
    case ValueKind_Bool: source.type = Type_Double; source.d = value.real; break;
    case ValueKind_String: source.type = Type_String; source.text = value.text; break;
    case ValueKind_Int32:
    case ValueKind_Ref: source.type = Type_Int32; source.l = value.i32; break;
    case ValueKind_Ptr:
    case ValueKind_Object:
    case ValueKind_Int64: source.type = Type_Int64; source.l = value.i64; break;
    case ValueKind_Undefined:
    case ValueKind_Null:
        if (destination != Type_Bool) VM_Error(run, "DoConv :1: illegal undefined/null use");
        // Undefined and null read as false.
        source.type = Type_Bool;
        source.l = 0;
        break;
    case ValueKind_Array: VM_Error(run, "DoConv :1: illegal array use");
    case ValueKind_Unset: VM_Error(run, "DoConv :1: Could not find variable");
    default: VM_Error(run, "DoConv :1: Malformed variable");
    }
    // A value to a string keeps its record; every other conversion of a reference kind takes
    // only its payload, and the value itself is released.
    if (RValueKind(&value) == ValueKind_Object && destination != Type_String) RValueFree(&value);
    sp += sizeof(RValue);
    return source;
}

// A 64-bit integer beyond 2^53 may round here: 9007199254740993 becomes 9007199254740992. A string
// without characters is parsed as empty text.
double SourceNumber(const Source& source)
{
    switch (source.type) {
    case Type_Double: return source.d;
    case Type_Int32:
    case Type_Int64: return static_cast<double>(source.l);
    case Type_Bool: return source.l ? 1.0 : 0.0;
    default: {
        bool failed = false;
        return RValue_ToFloatStrict(source.text && source.text->text ? source.text->text : "", true, &failed);
    }
    }
}

// Integers pass through without a detour by double, so every 64-bit value stays exact.
int64_t SourceInteger(const Source& source)
{
    switch (source.type) {
    case Type_Double: return TruncateToInt64(source.d);
    case Type_Int32:
    case Type_Int64: return source.l;
    case Type_Bool: return source.l ? 1 : 0;
    default: {
        bool failed = false;
        return RValue_ToInt64Strict(source.text && source.text->text ? source.text->text : "", true, &failed);
    }
    }
}

// The threshold depends on the type: a double must exceed 0.5, so 0.5 is false and 0.6 true, and
// an integer must be positive, so -1 is false. A typed bool is true for anything but zero.
bool SourceTruth(const Source& source)
{
    switch (source.type) {
    case Type_Double: return source.d > 0.5;
    case Type_Int32:
    case Type_Int64: return source.l > 0;
    case Type_Bool: return source.l != 0;
    default: {
        bool failed = false;
        return RValue_ToBoolStrict(source.text && source.text->text ? source.text->text : "", true, &failed);
    }
    }
}

// Returns a text the caller pushes as its own. For a string source that is the very reference
// popped, not a new one, so the caller must not release it as well.
SharedText* SourceText(const Source& source, uint32_t originalType, const RValue* original)
{
    switch (source.type) {
    // %g keeps six significant digits: 1234567 becomes 1.23457e+06.
    case Type_Double: return Formatted("%g", source.d);
    case Type_Int32: return Formatted("%d", static_cast<int32_t>(source.l));
    case Type_Int64:
        // The 64-bit payload of a value may be an object or a pointer, which only the original
        // record tells apart, so the text is made from that record.
        if (originalType == Type_Variable) {
            ScopedTextBuffer text;
            RValueToText(&text.buffer, original);
            return VM_NewText(text.buffer.data ? text.buffer.data : "");
        }
        return Formatted("%" PRId64, source.l);
    case Type_Bool: return VM_NewText(source.l ? "true" : "false");
    default: return source.text;
    }
}

// Converts the reduced source and pushes the result. Number and bool results release a string
// source, while string and value results take over its reference.
uint8_t* PushConverted(VMExec* run, uint8_t* sp, const Source& source, uint32_t destination, uint32_t originalType, const RValue& original)
{
    const bool textSource = source.type == Type_String;
    auto releaseText = [&] {
        if (textSource && source.text) SharedText_Release(source.text);
    };
    switch (destination) {
    case Type_Double: {
        // The number is worked out before the release because parsing reads the text; the cases
        // below keep the same order.
        const double number = SourceNumber(source);
        releaseText();
        return VM_Push(sp, number);
    }
    case Type_Float: {
        const float number = static_cast<float>(SourceNumber(source));
        releaseText();
        return VM_Push(sp, number);
    }
    case Type_Int32: {
        // A double is truncated straight to 32 bits. Other sources go through 64 bits and keep the
        // low 32, so 4294967297 becomes 1.
        const int32_t number = source.type == Type_Double ? TruncateToInt32(source.d) : static_cast<int32_t>(SourceInteger(source));
        releaseText();
        return VM_Push(sp, number);
    }
    case Type_Int64: {
        const int64_t number = SourceInteger(source);
        releaseText();
        return VM_Push(sp, number);
    }
    case Type_Bool: {
        const bool truth = SourceTruth(source);
        releaseText();
        // A bool takes an int32 item on the stack, which is how PopSource reads it back.
        return VM_Push(sp, static_cast<int32_t>(truth));
    }
    case Type_String: {
        SharedText* text = SourceText(source, originalType, &original);
        // The original is released only after its text is made, since SourceText may read it. A
        // string value is left alone because its reference is the one being pushed.
        if (originalType == Type_Variable && RValueKind(&original) != ValueKind_String) {
            RValue released = original;
            RValueFree(&released);
        }
        return VM_Push(sp, text);
    }
    case Type_Variable: {
        if (originalType == Type_Variable) VM_Error(run, "DoConv :: Execution Error");
        RValue value{};
        switch (source.type) {
        case Type_Double: value = RValue_Real(source.d); break;
        case Type_Int32: value = RValue_Real(static_cast<double>(source.l)); break;
        // A 64-bit integer keeps its own kind, as a double could not hold every one exactly; an
        // int32 always fits a double and becomes a real.
        case Type_Int64: value.i64 = source.l; value.kind = ValueKind_Int64; break;
        case Type_Bool: value.real = source.l ? 1.0 : 0.0; value.kind = ValueKind_Bool; break;
        default: value.text = source.text; value.kind = ValueKind_String; break;
        }
        return VM_Push(sp, value);
    }
    default: VM_Error(run, "DoConv :: Execution Error");
    }
}

}  // namespace

// Has two forms. With a truth or number bit set, the operand must be a value and is converted by
// the script's own rules; otherwise the two types in the word choose a typed conversion through
// PopSource and PushConverted.
uint8_t* VM_DoConv(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* run)
{
    if (word & (Conv_ToBoolBit | Conv_ToNumberBit)) {
        const uint32_t type = Bytecode_FirstType(word);
        if (type != Type_Variable) VM_Error(run, "DoConv :: Execution Error");
        RValue value = VM_Pop<RValue>(run, sp);
        if (RValueKind(&value) == ValueKind_Unset) ThrowReferenceError("could not find lhs variable on conv");
        // The truth bit wins when both bits are set.
        if (word & Conv_ToBoolBit) {
            const bool truth = ToBoolean(&value);
            RValueFree(&value);
            return VM_Push(sp, static_cast<int32_t>(truth));
        }
        RValue number = RValue_Real(0);
        if (ToNumber(&number, &value, false) != ConversionStatus_Done) ScriptError("DoConv - could not convert expr to a number");
        RValueFree(&value);
        // The number may come back in another kind, so it is brought to a plain real before being
        // pushed.
        const RValue result = RValue_Real(RValueKind(&number) == ValueKind_Number ? number.real : RValueToReal(&number));
        RValueFree(&number);
        return VM_Push(sp, result);
    }
    const uint32_t sourceType = Bytecode_FirstType(word), destination = Bytecode_SecondType(word);
    // A bitwise copy taken before PopSource moves sp. It shares the popped value's reference and
    // does not own a second one.
    RValue original{};
    if (sourceType == Type_Variable) {
        VM_NeedItems(run, sp, sizeof(RValue));
        original = VM_Load<RValue>(sp);
    }
    const Source source = PopSource(run, sp, sourceType, destination);
    if (sourceType == Type_Variable && destination == Type_Variable) VM_Error(run, "DoConv :: Execution Error");
    return PushConverted(run, sp, source, destination, sourceType, original);
}

// Does what VM_DoConv does for an int32 to a value, without decoding the word: 7 becomes the real
// 7.
uint8_t* VM_ConvIntToVariable(uint32_t, uint8_t* sp, const uint8_t*, VMExec* run)
{
    const int32_t number = VM_Pop<int32_t>(run, sp);
    return VM_Push(sp, RValue_Real(number));
}
