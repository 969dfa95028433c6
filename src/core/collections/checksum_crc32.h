// CRC-32 over the reflected polynomial 0xEDB88320, used by ds_map, buffers, save formats and
// network packets. The result is the register as it stands after the bytes, without the final
// complement of the common CRC-32; callers that need the standard value complement it.
// The table is built once, on first use from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

void Crc32_InitTable();
uint32_t Crc32_Buffer(const void* bytes, size_t length);
// The register after further bytes, from the register `crc` as an earlier call left it: the bytes
// of a range in pieces give the same value as the range whole.
uint32_t Crc32_Continue(uint32_t crc, const void* bytes, size_t length);
// A null text gives 0xFFFFFFFF, the register of no bytes.
uint32_t Crc32_String(const char* text);
// Crc32_String of a text whose length is known: the same value (the bytes up to the first NUL,
// at most `length` of them), taken eight bytes at a step without a lookup waiting on another.
uint32_t Crc32_Text(const char* text, size_t length);
