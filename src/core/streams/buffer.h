// IBuffer: the binary buffer of the buffer builtins, as the runtime core writes values into it and
// reads them back (saved instances and variables). Values pass through typed reads and writes,
// little-endian and aligned to the buffer's alignment. Implementations keep the read position
// within the used size.
#pragma once

#include "core/values/value.h"

#include <cstdint>

enum BufferType : int32_t {
    BufferType_S16 = 4,
    BufferType_U32 = 5,
    BufferType_S32 = 6,
    BufferType_F32 = 8,
    BufferType_F64 = 9,
    BufferType_String = 11,  // NUL-terminated; a string value without text writes the text "\x04"
    BufferType_U64 = 12,
};

constexpr int32_t BufferStatus_UnknownType = -1;
constexpr int32_t BufferStatus_Full = -2;

class IBuffer {
public:
    virtual ~IBuffer() = default;

    // Writes the value converted to the type; 0, or a BufferStatus.
    virtual int32_t Write(BufferType type, const RValue* value) = 0;
    // Reads a value of the type into `out` (a number; an int64 for U64; a new string for String);
    // 0, or a BufferStatus (BufferStatus_Full when the used size ends first).
    virtual int32_t Read(BufferType type, RValue* out) = 0;

    virtual int64_t ReadPosition() const = 0;
    virtual int64_t UsedSize() const = 0;
};
