#include "core/collections/checksum_crc32.h"

#include "core/collections/little_endian.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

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

uint32_t Crc32_Buffer(const void* bytes, size_t length) { return Crc32_Continue(0xFFFFFFFFu, bytes, length); }

uint32_t Crc32_Continue(uint32_t crc, const void* bytes, size_t length)
{
    const Crc32Tables& t = Tables();
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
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

namespace {

// The register after the first `Count` bytes of `bytes`, the first byte lowest: every byte is one
// independent lookup in the table of the zero bytes that follow it.
template <size_t Count>
uint32_t Crc32_Bytes(const Crc32Tables& t, uint32_t crc, uint64_t bytes)
{
    const uint64_t mixed = bytes ^ crc;
    uint32_t result = Count < 4 ? uint32_t(uint64_t{crc} >> (8 * Count)) : 0;
    [&]<size_t... K>(std::index_sequence<K...>) { ((result ^= t[Count - 1 - K][(mixed >> (8 * K)) & 0xFF]), ...); }(std::make_index_sequence<Count>{});
    return result;
}

// One jump on the count, where a loop over the bytes mispredicted on every new key length.
uint32_t Crc32_FewBytes(const Crc32Tables& t, uint32_t crc, uint64_t bytes, size_t count)
{
    switch (count) {
    case 1: return Crc32_Bytes<1>(t, crc, bytes);
    case 2: return Crc32_Bytes<2>(t, crc, bytes);
    case 3: return Crc32_Bytes<3>(t, crc, bytes);
    case 4: return Crc32_Bytes<4>(t, crc, bytes);
    case 5: return Crc32_Bytes<5>(t, crc, bytes);
    case 6: return Crc32_Bytes<6>(t, crc, bytes);
    case 7: return Crc32_Bytes<7>(t, crc, bytes);
    default: return crc;
    }
}

// The `count` (below 8) bytes at `data` as a little-endian word, read without touching a byte
// past them: two overlapping words from four bytes up, three bytes below.
uint64_t LoadFewBytes(const uint8_t* data, size_t count)
{
    if (count >= 4) return LittleEndian_Read<uint32_t>(data) | uint64_t(LittleEndian_Read<uint32_t>(data + count - 4)) << (8 * (count - 4));
    if (count == 0) return 0;
    return data[0] | uint64_t(data[count / 2]) << (8 * (count / 2)) | uint64_t(data[count - 1]) << (8 * (count - 1));
}

// The index of the first zero byte of a little-endian word, or 8 when it has none.
size_t FirstZeroByte(uint64_t word)
{
    const uint64_t zeros = (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
    return zeros ? size_t(std::countr_zero(zeros) / 8) : 8;
}

}  // namespace

uint32_t Crc32_Text(const char* text, size_t length)
{
    if (text == nullptr) return 0xFFFFFFFFu;
    const Crc32Tables& t = Tables();
    const uint8_t* data = reinterpret_cast<const uint8_t*>(text);
    uint32_t crc = 0xFFFFFFFFu;
    for (; length >= 8; data += 8, length -= 8) {
        const uint64_t word = LittleEndian_Read<uint64_t>(data);
        if (const size_t zero = FirstZeroByte(word); zero < 8) return Crc32_FewBytes(t, crc, word, zero);
        const uint32_t low = crc ^ uint32_t(word), high = uint32_t(word >> 32);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^ t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF]
            ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    const uint64_t tail = LoadFewBytes(data, length);
    const size_t zero = FirstZeroByte(tail | ~uint64_t{0} << (8 * length));
    return Crc32_FewBytes(t, crc, tail, std::min(zero, length));
}
