#include "core/collections/checksum_crc32.h"

#include "core/collections/little_endian.h"

#include <array>

namespace {

// Slicing by eight: entry k of table t is the register after byte k and t zero bytes, so eight
// bytes take eight lookups that do not wait on each other.
using Crc32Tables = std::array<std::array<uint32_t, 256>, 8>;

Crc32Tables BuildTables()
{
    Crc32Tables tables;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t entry = i;
        for (int bit = 0; bit < 8; ++bit) entry = (entry & 1) ? (entry >> 1) ^ 0xEDB88320u : entry >> 1;
        tables[0][i] = entry;
    }
    for (size_t t = 1; t < tables.size(); ++t) {
        for (uint32_t i = 0; i < 256; ++i) tables[t][i] = (tables[t - 1][i] >> 8) ^ tables[0][tables[t - 1][i] & 0xFF];
    }
    return tables;
}

// A function-local static is built exactly once even when several threads ask for it first.
const Crc32Tables& Tables()
{
    static const Crc32Tables tables = BuildTables();
    return tables;
}

}  // namespace

void Crc32_InitTable() { Tables(); }

uint32_t Crc32_Buffer(const void* bytes, size_t length)
{
    const Crc32Tables& t = Tables();
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    uint32_t crc = 0xFFFFFFFFu;
    for (; length >= 8; data += 8, length -= 8) {
        const uint32_t low = crc ^ LittleEndian_Read<uint32_t>(data), high = LittleEndian_Read<uint32_t>(data + 4);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^ t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF]
            ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; length > 0; ++data, --length) crc = (crc >> 8) ^ t[0][(crc ^ *data) & 0xFF];
    return crc;
}

// One pass to the NUL: the keys of maps are short, and measuring them first costs a second pass.
uint32_t Crc32_String(const char* text)
{
    if (text == nullptr) return 0xFFFFFFFFu;
    const auto& table = Tables()[0];
    uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(text); *at; ++at) crc = (crc >> 8) ^ table[(crc ^ *at) & 0xFF];
    return crc;
}
