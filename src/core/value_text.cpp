/*
 * Renders a value as text by switching on its kind and appending the pieces to one TextBuffer.
 * Arrays recurse through RValueToText for each element, while objects are rendered by calling
 * their toString method. Both register themselves on a shared stack of open containers first, and
 * that stack decides when a recursion warning replaces the content and when strings are quoted. A
 * successful enter must be matched by one leave, or later texts would be rendered as nested.
 */
#include "core/value_text.h"

#include "core/kw_object_base.h"
#include "core/method_call.h"
#include "core/ref_dynamic_array.h"
#include "core/script_error.h"
#include "core/shared_text.h"
#include "core/value_copy.h"
#include "core/variable_names.h"

#include <cinttypes>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Deeper nesting renders as recursion, so that a long chain cannot exhaust the stack.
constexpr int32_t kMaxNesting = 256;
// Entries 0 to openCount - 1 are the containers being rendered now, outermost first.
const void* openContainers[kMaxNesting];
int32_t openCount;

// The format attribute sits on a separate declaration because GCC does not accept it in this
// position on a definition.
void AppendFormatted(TextBuffer* output, const char* format, ...) __attribute__((format(printf, 2, 3)));

void AppendFormatted(TextBuffer* output, const char* format, ...)
{
    char text[64];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    TextBuffer_Append(output, text);
}

void NumberToText(TextBuffer* output, double number)
{
    if (std::isnan(number)) return TextBuffer_Append(output, "NaN");
    if (std::isinf(number)) return TextBuffer_Append(output, number < 0 ? "-inf" : "inf");
    // The range is tested before the cast, since converting a double outside int64 is undefined.
    // Whole numbers print without decimals, others with two: 5.0 gives "5" and 2.5 gives "2.50".
    if (number >= -9223372036854775808.0 && number < 9223372036854775808.0 &&
        number == static_cast<double>(static_cast<int64_t>(number)))
        return AppendFormatted(output, "%" PRId64, static_cast<int64_t>(number));
    AppendFormatted(output, "%.2f", number);
}

void ArrayToText(TextBuffer* output, RefDynamicArrayOfRValue* array)
{
    if (!array || !ValueText_Enter(array)) return TextBuffer_Append(output, "\"Warning: recursive array found\"");
    TextBuffer_Append(output, "[ ");
    for (int32_t i = 0; i < array->length; ++i) {
        if (i > 0) TextBuffer_Append(output, ",");
        // Strings are quoted here because the array is already entered: 1, "a" and an inner array
        // of 2 give [ 1,"a",[ 2 ] ].
        RValueToText(output, &array->elements[i]);
    }
    TextBuffer_Append(output, " ]");
    ValueText_Leave();
}

// The object itself is searched before its prototypes, so its own member hides an inherited one.
const RValue* FindInChain(KWObjectBase* object, int32_t id)
{
    for (KWObjectBase* link = object; link; link = link->prototype)
        if (const RValue* cell = link->FindMapMember(id)) return cell;
    return nullptr;
}

void ObjectToText(TextBuffer* output, KWObjectBase* object)
{
    if (!object) return TextBuffer_Append(output, "null");
    if (!ValueText_Enter(object)) return TextBuffer_Append(output, "\"Warning: recursive struct found\"");
    int32_t id = VarName_Find("toString");
    // A negative id means the name is not known, so there is no member to look for and nothing is
    // appended.
    const RValue* member = id < 0 ? nullptr : FindInChain(object, id);
    if (member && JS_IsCallable(member)) {
        RValue result;
        // Set before the call because the result is freed below whatever the method returned. The
        // object stays entered during the call, so a toString that renders its own object gets the
        // recursion warning.
        RValueSetUnset(&result);
        CallMethodObject(object, object, &result, member->object, 0, nullptr);
        // Only a string result is used; any other kind adds no text.
        if (RValueKind(&result) == ValueKind_String && result.text && result.text->text)
            TextBuffer_Append(output, result.text->text);
        RValueFree(&result);
    }
    ValueText_Leave();
}

}  // namespace

void TextBuffer_Append(TextBuffer* output, const char* text)
{
    int32_t length = static_cast<int32_t>(std::strlen(text));
    char* end = TextBuffer_Reserve(output, length + 1);
    // The NUL is copied but not counted in `length`, so the next append starts on top of it and
    // the text stays terminated throughout.
    std::memcpy(end, text, static_cast<size_t>(length) + 1);
    output->length += length;
}

void RValueToText(TextBuffer* output, const RValue* value)
{
    switch (RValueKind(value)) {
    case ValueKind_Number: return NumberToText(output, value->real);
    case ValueKind_String: {
        const char* text = value->text && value->text->text ? value->text->text : "";
        // Outermost strings go out bare; inside a container they take quotes.
        if (!ValueText_Nested()) return TextBuffer_Append(output, text);
        TextBuffer_Append(output, "\"");
        TextBuffer_Append(output, text);
        return TextBuffer_Append(output, "\"");
    }
    case ValueKind_Array: return ArrayToText(output, value->array);
    case ValueKind_Ptr:
        if (!value->ptr) return TextBuffer_Append(output, "null");
        return AppendFormatted(output, "%016" PRIXPTR, reinterpret_cast<uintptr_t>(value->ptr));
    case ValueKind_Undefined: return TextBuffer_Append(output, "undefined");
    case ValueKind_Object: return ObjectToText(output, value->object);
    case ValueKind_Int32: return AppendFormatted(output, "%d", value->i32);
    case ValueKind_Int64: return AppendFormatted(output, "%" PRId64, value->i64);
    case ValueKind_Ref: return AppendFormatted(output, "ref %d", value->i32);
    case ValueKind_Bool: return TextBuffer_Append(output, value->real == 0 ? "0" : "1");
    case ValueKind_Unset: return ScriptError("STRING argument is unset");
    default: return;
    }
}

bool ValueText_Enter(const void* container)
{
    if (openCount == kMaxNesting) return false;
    // Only open containers are compared, so one array placed twice side by side renders both
    // times, while one inside itself is refused.
    for (int32_t i = 0; i < openCount; ++i)
        if (openContainers[i] == container) return false;
    openContainers[openCount++] = container;
    return true;
}

// Removes the innermost entry, so it may only follow an enter that returned true.
void ValueText_Leave() { --openCount; }

bool ValueText_Nested() { return openCount > 0; }
