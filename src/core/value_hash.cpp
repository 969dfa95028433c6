#include "core/value.h"

#include "core/number_truncation.h"
#include "core/ref_dynamic_array.h"
#include "core/script_error.h"
#include "core/shared_text.h"

namespace {

// The CRC-32 register (reflected polynomial 0xEDB88320, no final complement) over a text, 0xFFFFFFFF
// for none. Stands in, bit by bit, for the table-driven Crc32_String of the hashing module, which
// is being written alongside this one and replaces this function when the two meet.
uint32_t Crc32Register(const char* text)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char* byte = reinterpret_cast<const unsigned char*>(text); text && *byte; ++byte) {
        crc ^= *byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

int32_t LowBits(uint64_t bits) { return static_cast<int32_t>(static_cast<uint32_t>(bits)); }

}  // namespace

int32_t RValueHash(const RValue* value)
{
    switch (RValueKind(value)) {
    case ValueKind_Number:
        return TruncateToInt32(value->real);
    case ValueKind_String:
        return value->text ? LowBits(Crc32Register(value->text->text)) : 0;
    case ValueKind_Array:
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
