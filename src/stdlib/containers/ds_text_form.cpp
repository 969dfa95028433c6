/*
 * Turns values into hexadecimal records and back. A sink without a text only counts bytes, and
 * DsText_Begin allocates a text from that count, so counting and writing must produce the same
 * bytes. The reader picks its mode from the version in Open and decodes nested values recursively.
 * It keeps the first fault, which makes later value reads fail and which Refuse prints.
 */
#include "stdlib/containers/ds_text_form.h"

#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "stdlib/containers/ds_storage.h"

#include <cstring>

namespace {

// A script string holds at most 2^31 - 2 bytes of text.
constexpr int64_t kMaxFormBytes = INT32_MAX - 1;

// Version 1 gives payload-less kinds a zero payload; a kind whose payload is an address would
// then name nothing, so it reads as undefined.
bool TakesZeroPayload(uint32_t kind)
{
    switch (kind) {
    case ValueKind_Undefined: case ValueKind_Int32: case ValueKind_Int64: case ValueKind_Null:
    case ValueKind_Bool: case ValueKind_Ref:
        return true;
    default:
        return false;
    }
}

// Overwrites the payload without releasing it, so the value must own nothing yet.
void SetKind(RValue* value, uint32_t kind)
{
    value->i64 = 0;
    value->flags = 0;
    value->kind = kind;
}

}  // namespace

// Each byte takes two digits, so the limit in bytes is half the limit in characters.
bool DsRecordSink::Past() const { return bytes_ > kMaxFormBytes / 2; }

void DsRecordSink::Bytes(const void* bytes, int64_t count)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (text_ != nullptr) {
        const auto* from = static_cast<const uint8_t*>(bytes);
        // bytes_ counts bytes, not characters, so the write position is twice that. Byte 0x3A
        // becomes "3A".
        char* to = text_ + 2 * bytes_;
        for (int64_t i = 0; i < count; ++i) {
            to[2 * i] = kDigits[from[i] >> 4];
            to[2 * i + 1] = kDigits[from[i] & 15];
        }
    }
    // Advances while counting as well; this is the number DsText_Begin sizes the text from.
    bytes_ += count;
}

// While counting, a value stops being walked once the count passes what a string holds, so an
// array holding itself's copies many levels deep costs no more than the limit's worth of records.
void DsRecordSink::WriteValue(const RValue* value, int32_t depth)
{
    if (text_ == nullptr && Past()) return;
    const uint32_t kind = RValueKind(value);
    // The kind goes first because the reader chooses the payload by it.
    Int32(static_cast<int32_t>(kind));
    switch (kind) {
    case ValueKind_Number:
    case ValueKind_Bool: Real(value->real); break;
    case ValueKind_String: {
        const char* text = RValueStringText(value);
        // A string without text is written as length 0, and Bytes then reads nothing from the null
        // pointer.
        const int64_t length = text != nullptr ? int64_t(SharedText_TextLength(value->text)) : 0;
        Int32(static_cast<int32_t>(length));
        Bytes(text, length);
        break;
    }
    case ValueKind_Array: WriteArray(value->array, depth); break;
    case ValueKind_Ptr:
    case ValueKind_Int64:
    case ValueKind_Ref: Int64(value->i64); break;
    case ValueKind_Undefined: break;
    case ValueKind_Int32: Int32(value->i32); break;
    default:
        // Reported only while writing, so the counting pass adds no second message. The kind is
        // already out with no payload, and ReadValue consumes none for such a kind, so the
        // following records stay aligned.
        if (text_ != nullptr) DebugConsolePrintf("Attempting to WriteValue for unsupported type %d\n", static_cast<int32_t>(value->kind));
    }
}

void DsRecordSink::WriteArray(const RefDynamicArrayOfRValue* array, int32_t depth)
{
    if (array != nullptr && depth >= kDsTextMaxNesting) {
        if (text_ != nullptr)
            DebugConsolePrintf("Attempting to WriteValue for an array nested deeper than %d levels\n", kDsTextMaxNesting);
        // Written as an empty array, which ends the recursion for an array that contains itself.
        array = nullptr;
    }
    const int32_t length = array != nullptr ? array->length : 0;
    Int32(length);
    for (int32_t i = 0; i < length; ++i) WriteValue(&array->elements[i], depth + 1);
}

char* DsText_Begin(const DsRecordSink& counted)
{
    if (counted.Counted() > kMaxFormBytes / 2) {
        ScriptError("ds text of %lld bytes is longer than a string can hold", static_cast<long long>(counted.Counted() * 2));
        return nullptr;
    }
    return SharedText_NewText(uint64_t(counted.Counted()) * 2);
}

DsDecodedValues::~DsDecodedValues()
{
    // count stays 0 until Allocate succeeds, so a failed allocation leaves nothing to walk here.
    for (int64_t i = 0; i < count; ++i) RValueFree(&values[i]);
    MemoryManager_Free(values);
}

bool DsDecodedValues::Allocate(int64_t slots)
{
    if (slots == 0) return true;
    values = static_cast<RValue*>(MM_Alloc(static_cast<uint64_t>(slots) * sizeof(RValue), true));
    if (values != nullptr) count = slots;
    return values != nullptr;
}

bool DsTextReader::Open(const char* text, bool legacy)
{
    if (text == nullptr) return false;
    stream_.FromHexString(text);
    const int32_t version = stream_.ReadInt32();
    // The version must be in range even for a legacy text; legacy only overrides the mode. A stack
    // text of version 103 gives mode 103 - 101 + 1 = 3.
    if (version < firstVersion_ || version > firstVersion_ + 2) return false;
    mode_ = legacy ? DsTextMode_Legacy : static_cast<DsTextMode>(version - firstVersion_ + 1);
    return true;
}

void DsTextReader::Fail(const char* fault)
{
    // Later faults tend to follow from the first, so the first is the one kept.
    if (fault_ == nullptr) fault_ = fault;
}

// Call only after a fault was recorded, since fault_ is printed as it stands.
bool DsTextReader::Refuse() const
{
    DebugConsolePrintf("Refused %s text: %s\n", kindName_, fault_);
    return false;
}

// Bounds a count before anything is allocated for it: with 40 bytes left and records of 12, at
// most 3 pass. A fault returns 0, so a loop over the result does nothing.
int32_t DsTextReader::ReadCount(int64_t recordBytes)
{
    const int32_t count = stream_.ReadInt32();
    if (count < 0) Fail("negative count");
    else if (count > BytesLeft() / recordBytes) Fail("count past the data");
    return Failed() ? 0 : count;
}

bool DsTextReader::ReadValues(int64_t count, DsDecodedValues* out)
{
    if (Failed()) return false;
    if (!out->Allocate(count)) {
        Fail("out of memory");
        return false;
    }
    for (int64_t i = 0; i < count; ++i) {
        if (!ReadValue(&out->values[i], 0)) return false;
    }
    return true;
}

// A string field at the very end reads as absent; a length past the bytes left is a fault.
bool DsTextReader::ReadText(RValue* value)
{
    SetKind(value, ValueKind_String);
    if (BytesLeft() < 4) {
        stream_.Seek(0, 2);
        return true;
    }
    char* text = nullptr;
    if (!stream_.ReadString(&text)) {
        Fail("string length past the data");
        return false;
    }
    // The length runs to the first zero byte, so anything after one is not part of the value.
    if (text != nullptr) RValueSetStringOwned(value, text, std::strlen(text));
    return true;
}

// Makes the value a new array of `length` elements at the nesting depth, or fails.
RefDynamicArrayOfRValue* DsTextReader::NewArray(RValue* value, int32_t length, int32_t depth)
{
    if (depth >= kDsTextMaxNesting) {
        Fail("arrays nested too deep");
        return nullptr;
    }
    RefDynamicArrayOfRValue* array = Array_Create();
    // Attached before the elements are allocated, so if that fails the array still belongs to the
    // value and goes when the decoded values are freed.
    value->array = array;
    value->kind = ValueKind_Array;
    GcWriteBarrier(GcOwnerTop(), array);
    if (length == 0) return array;
    array->elements = static_cast<RValue*>(MM_Alloc(static_cast<uint64_t>(length) * sizeof(RValue), true));
    if (array->elements == nullptr) {
        Fail("out of memory");
        return nullptr;
    }
    // Set only once the elements exist, so an array never claims a length it has no storage for.
    array->length = array->capacity = length;
    return array;
}

// An array of `rows` nested arrays.
bool DsTextReader::ReadRows(RValue* value, int32_t rows, int32_t depth)
{
    RefDynamicArrayOfRValue* array = NewArray(value, rows, depth);
    if (array == nullptr) return false;
    // Makes this array the owner that NewArray passes to the write barrier for arrays nested in
    // it.
    GcOwnerScope receiver(array);
    for (int32_t i = 0; i < rows; ++i) {
        if (!ReadArray(&array->elements[i], depth + 1)) return false;
    }
    return true;
}

// One array of value records: its count, then the records.
bool DsTextReader::ReadArray(RValue* value, int32_t depth)
{
    // The shortest record is a bare kind of 4 bytes, as undefined has no payload.
    const int32_t length = ReadCount(4);
    RefDynamicArrayOfRValue* array = Failed() ? nullptr : NewArray(value, length, depth);
    if (array == nullptr) return false;
    GcOwnerScope receiver(array);
    for (int32_t i = 0; i < length; ++i) {
        if (!ReadValue(&array->elements[i], depth + 1)) return false;
    }
    return true;
}

bool DsTextReader::ReadValue(RValue* value, int32_t depth)
{
    if (Failed()) return false;
    if (mode_ == DsTextMode_Legacy) {
        // The integer and the real are read only to step past them; a legacy value always becomes
        // a string.
        stream_.ReadInt32();
        stream_.ReadReal();
        return ReadText(value);
    }
    // The mask drops any bits beyond the kind, so they cannot defeat the comparisons below.
    const uint32_t kind = static_cast<uint32_t>(stream_.ReadInt32()) & ValueKindMask;
    SetKind(value, ValueKind_Undefined);
    // A version 1 bool carries no payload, so it must not read a real; it falls through and
    // becomes zero.
    if (kind == ValueKind_Number || (kind == ValueKind_Bool && mode_ != DsTextMode_Version1)) {
        SetKind(value, kind);
        value->real = stream_.ReadReal();
        return true;
    }
    switch (kind) {
    case ValueKind_String: return ReadText(value);
    case ValueKind_Array:
        // Version 3 stores one flat list of records, while version 1 always reads as rows, even
        // when there is just one.
        if (mode_ == DsTextMode_Version3) return ReadArray(value, depth);
        if (mode_ == DsTextMode_Version1) {
            const int32_t rows = ReadCount(4);
            return !Failed() && ReadRows(value, rows, depth);
        }
        {
            const int32_t rows = ReadCount(4);
            if (Failed()) return false;
            // Here a single row collapses into a flat array: one row of 3 elements gives an array
            // of 3, while two rows give an array of 2 arrays.
            return rows == 1 ? ReadArray(value, depth) : ReadRows(value, rows, depth);
        }
    default: break;
    }
    // The other version 1 kinds have no payload, so nothing more is read from the stream.
    if (mode_ == DsTextMode_Version1) {
        if (TakesZeroPayload(kind)) SetKind(value, kind);
        return true;
    }
    switch (kind) {
    case ValueKind_Ptr:
    case ValueKind_Int64:
    case ValueKind_Ref:
        SetKind(value, kind);
        value->i64 = stream_.ReadInt64();
        return true;
    case ValueKind_Undefined: return true;
    case ValueKind_Int32:
        SetKind(value, kind);
        value->i32 = stream_.ReadInt32();
        return true;
    default:
        DebugConsolePrintf("Attempting to ReadValue for unsupported type %d\n", static_cast<int32_t>(kind));
        // The value stays undefined and reading goes on, so one unknown kind does not refuse the
        // whole text.
        return true;
    }
}
