/*
 * Converts between bytes and Base64 text in groups of three bytes and four characters, each packed
 * into the low 24 bits of an integer. Encoding checks the full output size first, then writes each
 * group independently. Decoding carries a partial group across characters and flushes it once the
 * input or the room ends.
 */
#include "core/text/base64.h"

#include "core/errors/script_error.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The six-bit value of an alphabet character, or -1 for "=", NUL and everything else.
int SextetOf(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// A count above 3 acts as 3, so the caller passes all the bytes left. n bytes fill n + 1
// characters and "=" the rest: the single byte 0x4D gives "TQ==".
void EncodeGroup(const uint8_t* bytes, size_t count, char* out)
{
    const uint32_t group = uint32_t(bytes[0]) << 16 | (count > 1 ? uint32_t(bytes[1]) << 8 : 0) |
                           (count > 2 ? bytes[2] : 0);
    for (size_t i = 0; i < 4; ++i) out[i] = i <= count ? kAlphabet[(group >> (18 - 6 * i)) & 63] : '=';
}

}  // namespace

bool base64_encode(const void* bytes, size_t length, char* output, size_t outputSize)
{
    const size_t encoded = (length + 2) / 3 * 4;
    if (outputSize < encoded + 1) {
        ScriptError("base64_encode:: error too small a buffer passed in to base64_encode, encoded size %d, buffer "
                    "size %d\n",
                    int(encoded), int(outputSize));
        if (outputSize > 0) output[0] = '\0';
        return false;
    }
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    for (size_t in = 0, out = 0; in < length; in += 3, out += 4) EncodeGroup(data + in, length - in, output + out);
    output[encoded] = '\0';
    return true;
}

size_t Base64_DecodedSize(const char* text)
{
    const size_t length = text == nullptr ? 0 : std::strlen(text);
    if (length == 0) return 0;
    const size_t padded = (length + 3) / 4 * 4;
    // Counts the last group as empty, then adds a byte for each valid character from its second
    // on: "TQ==" gives 0 + 1. Earlier groups are not inspected, so a foreign character there makes
    // this an upper bound.
    size_t size = 3 * (padded / 4 - 1);
    for (size_t i = padded - 3; i < length && SextetOf(text[i]) >= 0; ++i) ++size;
    return size;
}

size_t base64_decode_buffer(const char* text, void* output, size_t capacity, bool terminate)
{
    if (terminate && capacity == 0) return 0;
    const size_t limit = terminate ? capacity - 1 : capacity;
    uint8_t* out = static_cast<uint8_t*>(output);
    size_t written = 0;
    uint32_t group = 0;
    int sextets = 0;
    for (const char* c = text; c != nullptr && SextetOf(*c) >= 0 && written < limit; ++c) {
        group = group << 6 | uint32_t(SextetOf(*c));
        if (++sextets < 4) continue;
        for (int i = 0; i < 3 && written < limit; ++i) out[written++] = uint8_t(group >> (16 - 8 * i));
        group = 0;
        sextets = 0;
    }
    // A final group of n characters carries n - 1 whole bytes; its missing characters are zero bits.
    group <<= 6 * (4 - sextets);
    // A lone leftover character holds only six bits and yields no byte.
    for (int i = 0; i < sextets - 1 && written < limit; ++i) out[written++] = uint8_t(group >> (16 - 8 * i));
    // The limit kept one byte back, so this index is within capacity.
    if (terminate) out[written] = 0;
    return written;
}
