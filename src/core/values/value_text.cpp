/*
 * Turns a script value into text appended to a TextBuffer, with RValueToText choosing a renderer
 * by kind. Arrays call back into it for each element, while objects are rendered by running their
 * toString method, whose script may start a rendering of its own. All of these share one sorted
 * table of open containers: each container enters itself through a scoped ValueTextContainer and
 * leaves when the scope ends. Whether that table is empty also decides if strings are quoted.
 */
#include "core/values/value_text.h"

#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/errors/script_error.h"
#include "core/methods/method_call.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/variable_names.h"
#include "core/text/number_truncation.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Deeper nesting renders as recursion, so that a long chain cannot exhaust the stack.
constexpr int32_t kMaxOpenContainers = 256;

// The containers being rendered, ordered by address.
const void* openContainers[kMaxOpenContainers];
// The used length of openContainers; the entries beyond it are stale.
int32_t openCount;

// Gives the container's entry if it is present, otherwise the place to insert it. That place may
// be one past the last entry, so the caller compares positions before reading it.
const void** FindOpen(const void* container)
{
    return std::lower_bound(openContainers, openContainers + openCount, container);
}

void AppendCharacters(TextBuffer* output, const char* text, const char* end)
{
    const int64_t length = end - text;
    // The extra byte is for the terminator, which is written but not counted in output->length.
    // When no room can be had, the buffer's length stays as it was.
    char* at = TextBuffer_Reserve(output, length + 1);
    if (!at) return;
    std::memcpy(at, text, static_cast<size_t>(length));
    at[length] = '\0';
    output->length += static_cast<int32_t>(length);
}

// Whole numbers within the 64-bit range print as integers, any other number with two decimals
// (1e20 lies outside and gets its 21 digits and ".00"). Neither depends on the locale.
void NumberToText(TextBuffer* output, double number)
{
    if (std::isnan(number)) return TextBuffer_Append(output, "NaN");
    if (std::isinf(number)) return TextBuffer_Append(output, number < 0 ? "-inf" : "inf");
    // The longest fixed form is a sign, 309 digits and ".00", 313 characters in all.
    char text[400];
    const int64_t whole = TruncateToInt64(number);
    // A number that survives truncation unchanged is whole: 3.0 prints as 3, while 3.14159
    // truncates to 3, differs, and prints as 3.14. Negative zero equals 0 and prints without a
    // sign.
    std::to_chars_result written = static_cast<double>(whole) == number
                                       ? std::to_chars(text, text + sizeof text, whole)
                                       : std::to_chars(text, text + sizeof text, number, std::chars_format::fixed, 2);
    AppendCharacters(output, text, written.ptr);
}

template <typename Integer>
void IntegerToText(TextBuffer* output, const char* prefix, Integer number)
{
    char text[32];
    // to_chars writes no terminator, so the end pointer marks the length.
    std::to_chars_result written = std::to_chars(text, text + sizeof text, number);
    TextBuffer_Append(output, prefix);
    AppendCharacters(output, text, written.ptr);
}

void PointerToText(TextBuffer* output, const void* pointer)
{
    if (!pointer) return TextBuffer_Append(output, "null");
    char text[24];
    std::snprintf(text, sizeof text, "%016" PRIX64, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)));
    TextBuffer_Append(output, text);
}

// A string without text renders as nothing, also inside a container.
void StringToText(TextBuffer* output, const RValue* value)
{
    const char* text = RValueStringText(value);
    if (!text) return;
    if (openCount == 0) return TextBuffer_Append(output, text);
    TextBuffer_Append(output, "\"");
    TextBuffer_Append(output, text);
    TextBuffer_Append(output, "\"");
}

// Elements are read as scripts read them, so an accessor element shows its getter's value.
void ArrayToText(TextBuffer* output, const RValue* value)
{
    RefDynamicArrayOfRValue* array = value->array;
    ValueTextContainer scope(array);
    // A null array is never entered either, so it gets the same warning as a recursive one.
    if (!array || !scope.Entered()) return TextBuffer_Append(output, "\"Warning: recursive array found\"");
    TextBuffer_Append(output, "[ ");
    RValue arrayValue = *value;
    // The length is read again on each pass, since a getter run by Array_GetValue may change the
    // array. An array of 1, "a" and 2.5 gives [ 1,"a",2.50 ].
    for (int32_t i = 0; i < array->length; ++i) {
        if (i > 0) TextBuffer_Append(output, ",");
        RValue element;
        RValueSetUnset(&element);
        Array_GetValue(&element, &arrayValue, nullptr, i, false, false);
        RValueToText(output, &element);
        RValueRelease(&element);
    }
    TextBuffer_Append(output, " ]");
}

// The nearest link wins, so an object's own member hides one of the same id in its prototypes.
const RValue* FindInChain(KWObjectBase* object, int32_t id)
{
    for (KWObjectBase* link = object; link; link = link->prototype)
        if (const RValue* cell = link->FindMapMember(id)) return cell;
    return nullptr;
}

void ObjectToText(TextBuffer* output, KWObjectBase* object)
{
    if (!object) return TextBuffer_Append(output, "null");
    ValueTextContainer scope(object);
    if (!scope.Entered()) return TextBuffer_Append(output, "\"Warning: recursive struct found\"");
    // Only looks the name up, so rendering adds nothing to the name table; -1 means no member can
    // be keyed by it yet.
    const int32_t id = VarName_Find("toString");
    const RValue* member = id < 0 ? nullptr : FindInChain(object, id);
    // Only an object can be callable; asking about other kinds would report them.
    if (!member || RValueKind(member) != ValueKind_Object || !JS_IsCallable(member)) return;
    RValue result;
    RValueSetUnset(&result);
    // The object stays entered during the call: a toString that renders its own object gets the
    // recursion warning, and strings rendered inside the call are quoted. A result that is not a
    // string adds nothing.
    CallMethodObject(object, object, &result, member->object, 0, nullptr);
    if (RValueKind(&result) == ValueKind_String && result.text && result.text->text)
        TextBuffer_Append(output, result.text->text);
    RValueRelease(&result);
}

}  // namespace

ValueTextContainer::ValueTextContainer(const void* candidate) : container(nullptr)
{
    if (!candidate || openCount == kMaxOpenContainers) return;
    const void** at = FindOpen(candidate);
    if (at < openContainers + openCount && *at == candidate) return;
    // Shifts the larger addresses up by one, back to front because the ranges overlap. The limit
    // test above guarantees the free cell.
    std::move_backward(at, openContainers + openCount, openContainers + openCount + 1);
    *at = candidate;
    ++openCount;
    container = candidate;
}

ValueTextContainer::~ValueTextContainer()
{
    // A scope that entered nothing must remove nothing, as the entry for the same address belongs
    // to an outer scope.
    if (!container) return;
    const void** at = FindOpen(container);
    std::move(at + 1, openContainers + openCount, at);
    --openCount;
}

void TextBuffer_Append(TextBuffer* output, const char* text) { AppendCharacters(output, text, text + std::strlen(text)); }

void RValueToText(TextBuffer* output, const RValue* value)
{
    switch (RValueKind(value)) {
    case ValueKind_Number: return NumberToText(output, value->real);
    case ValueKind_String: return StringToText(output, value);
    case ValueKind_Array: return ArrayToText(output, value);
    case ValueKind_Ptr: return PointerToText(output, value->ptr);
    case ValueKind_Undefined: return TextBuffer_Append(output, "undefined");
    case ValueKind_Object: return ObjectToText(output, value->object);
    case ValueKind_Int32: return IntegerToText(output, "", value->i32);
    case ValueKind_Int64: return IntegerToText(output, "", value->i64);
    case ValueKind_Ref: return IntegerToText(output, "ref ", value->i32);
    case ValueKind_Bool: return TextBuffer_Append(output, value->real == 0 ? "0" : "1");
    case ValueKind_Unset: return ScriptError("STRING argument is unset");
    // Kinds without a case append nothing.
    default: return;
    }
}
