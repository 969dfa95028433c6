#include "core/streams/value_stream.h"

#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/errors/script_error.h"
#include "core/gc/garbage_collector.h"
#include "core/memory/memory_manager.h"
#include "core/streams/buffer.h"
#include "core/text/number_truncation.h"
#include "core/text/shared_text.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"

#include <algorithm>
#include <cstdint>

namespace {

// At most this many arrays nest in one value, in both directions: so a crafted file cannot exhaust
// the stack, and everything written can be read back.
constexpr int32_t kMaxNesting = 64;

// Every element takes at least its 4-byte kind word.
constexpr int64_t kSmallestElementBytes = 4;

void WriteInt32(IBuffer* buffer, BufferType type, int64_t number)
{
    RValue value = RValue_Real(static_cast<double>(number));
    buffer->Write(type, &value);
}

// The arrays the writer is inside, outermost first.
struct OpenArrays {
    const RefDynamicArrayOfRValue* arrays[kMaxNesting];
    int32_t count;
};

// An array inside itself would nest without end, and one nested too deeply could not be read back.
bool MayEnter(const OpenArrays* open, const RefDynamicArrayOfRValue* array)
{
    const RefDynamicArrayOfRValue* const* end = open->arrays + open->count;
    return open->count < kMaxNesting && std::find(open->arrays, end, array) == end;
}

void WriteValue(const RValue* value, IBuffer* buffer, OpenArrays* open);

void WriteArray(const RefDynamicArrayOfRValue* array, IBuffer* buffer, OpenArrays* open)
{
    const int32_t length = array ? array->length : 0;
    WriteInt32(buffer, BufferType_S32, length);
    open->arrays[open->count++] = array;
    for (int32_t i = 0; i < length; ++i) WriteValue(&array->elements[i], buffer, open);
    --open->count;
}

void WriteValue(const RValue* value, IBuffer* buffer, OpenArrays* open)
{
    if (RValueKind(value) == ValueKind_Array && !MayEnter(open, value->array)) {
        ScriptError("value nested too deeply to save");
        // When the report returns, the array is saved as undefined, so the save still reads back.
        WriteInt32(buffer, BufferType_U32, ValueKind_Undefined);
        return;
    }
    WriteInt32(buffer, BufferType_U32, value->kind);
    switch (RValueKind(value)) {
    case ValueKind_Number:
    case ValueKind_Bool: {
        RValue number = RValue_Real(value->real);
        buffer->Write(BufferType_F64, &number);
        break;
    }
    case ValueKind_String: buffer->WriteString(RValueStringText(value)); break;
    case ValueKind_Array: WriteArray(value->array, buffer, open); break;
    case ValueKind_Ptr:
    case ValueKind_Int64:
    case ValueKind_Ref: {
        RValue bits = RValue_Int64(value->i64);
        buffer->Write(BufferType_U64, &bits);
        break;
    }
    case ValueKind_Int32: WriteInt32(buffer, BufferType_S32, value->i32); break;
    default: break;
    }
}

bool IsKnownKind(uint32_t kind) { return kind <= ValueKind_Ref || kind == ValueKind_Unset; }

void SetEmpty(RValue* value, uint32_t kind)
{
    value->i64 = 0;
    value->flags = 0;
    value->kind = kind;
}

bool IsNumberKind(uint32_t kind)
{
    return kind == ValueKind_Number || kind == ValueKind_Int32 || kind == ValueKind_Int64;
}

// The buffer answers int32, int64 or real by data type; every read but the 64-bit one is taken as
// a real.
bool ReadNumber(IBuffer* buffer, BufferType type, RValue* out)
{
    SetEmpty(out, ValueKind_Number);
    if (buffer->Read(type, out) != 0 || !IsNumberKind(out->kind)) return false;
    if (type != BufferType_U64) *out = RValue_Real(RValueToReal(out));
    return true;
}

bool ReadValue(RValue* value, IBuffer* buffer, int32_t depth);

bool ReadArray(RValue* value, IBuffer* buffer, int32_t depth)
{
    RValue count;
    if (!ReadNumber(buffer, BufferType_S32, &count)) return false;
    const int64_t left = int64_t{buffer->usedSize} - buffer->cursor;
    const bool possible = count.real >= 0 && count.real <= static_cast<double>(left / kSmallestElementBytes);
    if (!possible || depth >= kMaxNesting) return false;
    const int32_t length = TruncateToInt32(count.real);
    RefDynamicArrayOfRValue* array = Array_Create();
    value->array = array;
    value->kind = ValueKind_Array;
    GcWriteBarrier(GcOwnerTop(), array);
    if (length == 0) return true;
    array->elements = static_cast<RValue*>(MM_Alloc(static_cast<uint64_t>(length) * sizeof(RValue), true));
    if (!array->elements) return false;
    array->length = array->capacity = length;
    GcOwnerScope receiver(array);
    for (int32_t i = 0; i < length; ++i)
        if (!ReadValue(&array->elements[i], buffer, depth + 1)) return false;
    return true;
}

bool ReadPayload(RValue* value, uint32_t kind, IBuffer* buffer, int32_t depth)
{
    RValue read;
    switch (kind) {
    case ValueKind_Number:
    case ValueKind_Bool:
        if (!ReadNumber(buffer, BufferType_F64, &read)) return false;
        value->real = read.real;
        return true;
    case ValueKind_String:
        SetEmpty(&read, ValueKind_Undefined);
        if (buffer->Read(BufferType_String, &read) != 0 || RValueKind(&read) != ValueKind_String) return false;
        value->text = read.text;
        value->kind = ValueKind_String;
        return true;
    case ValueKind_Array: return ReadArray(value, buffer, depth);
    case ValueKind_Ptr:
    case ValueKind_Int64:
    case ValueKind_Ref:
        if (!ReadNumber(buffer, BufferType_U64, &read) || read.kind != ValueKind_Int64) return false;
        // A saved address means nothing in this process.
        value->i64 = kind == ValueKind_Ptr ? 0 : read.i64;
        return true;
    case ValueKind_Int32:
        if (!ReadNumber(buffer, BufferType_S32, &read)) return false;
        value->i32 = TruncateToInt32(read.real);
        return true;
    default: return true;
    }
}

// The value is valid (the number 0, then the kind read) before anything can fail.
bool ReadValue(RValue* value, IBuffer* buffer, int32_t depth)
{
    SetEmpty(value, ValueKind_Number);
    RValue kindWord;
    if (!ReadNumber(buffer, BufferType_S32, &kindWord)) return false;
    uint32_t kind = static_cast<uint32_t>(TruncateToInt32(kindWord.real)) & ValueKindMask;
    if (!IsKnownKind(kind)) kind = ValueKind_Undefined;
    // Kinds whose payload is built as it is read start empty, so a failure leaves them valid.
    SetEmpty(value, kind == ValueKind_String || kind == ValueKind_Array ? ValueKind_Undefined : kind);
    return ReadPayload(value, kind, buffer, depth);
}

}  // namespace

void RValue_WriteToBuffer(const RValue* value, IBuffer* buffer)
{
    OpenArrays open{};
    WriteValue(value, buffer, &open);
}

bool RValue_ReadFromBuffer(RValue* value, IBuffer* buffer) { return ReadValue(value, buffer, 0); }
