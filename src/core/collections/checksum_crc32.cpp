#include "core/collections/checksum_crc32.h"

#include <array>
#include <cstring>

namespace {

using Crc32Table = std::array<uint32_t, 256>;

Crc32Table BuildTable()
{
    Crc32Table table;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t entry = i;
        for (int bit = 0; bit < 8; ++bit) entry = (entry & 1) ? (entry >> 1) ^ 0xEDB88320u : entry >> 1;
        table[i] = entry;
    }
    return table;
}

// A function-local static is built exactly once even when several threads ask for it first.
const Crc32Table& Table()
{
    static const Crc32Table table = BuildTable();
    return table;
}

}  // namespace

void Crc32_InitTable() { Table(); }

uint32_t Crc32_Buffer(const void* bytes, size_t length)
{
    const Crc32Table& table = Table();
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ table[(crc ^ data[i]) & 0xFF];
    return crc;
}

uint32_t Crc32_String(const char* text)
{
    if (text == nullptr) return 0xFFFFFFFFu;
    return Crc32_Buffer(text, std::strlen(text));
}
