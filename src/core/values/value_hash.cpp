/*
 * Reduces a value to 32 bits by its kind: numbers are truncated, so 1.2 and 1.9 both give 1, and
 * equal hashes do not prove equal values.
 */
#include "core/values/value.h"

#include "core/arrays/ref_dynamic_array.h"
#include "core/collections/checksum_crc32.h"
#include "core/errors/script_error.h"
#include "core/text/number_truncation.h"
#include "core/text/shared_text.h"

namespace {

int32_t LowBits(uint64_t bits) { return static_cast<int32_t>(static_cast<uint32_t>(bits)); }

}  // namespace

int32_t RValueHash(const RValue* value)
{
    switch (RValueKind(value)) {
    case ValueKind_Number:
        return TruncateToInt32(value->real);
    case ValueKind_String:
        return value->text ? LowBits(Crc32_String(value->text->text)) : 0;
    case ValueKind_Array:
        // Hashes where the elements lie, not what they hold: equal arrays with separate storage
        // differ, and moving the storage changes the hash.
        return value->array ? LowBits(reinterpret_cast<uintptr_t>(value->array->elements)) : 0;
    case ValueKind_Undefined:
        return 1;
    case ValueKind_Unset:
        ScriptError("HASH argument is unset");
        return LowBits(static_cast<uint64_t>(value->i64));
    default:
        return LowBits(static_cast<uint64_t>(value->i64));
    }
}
