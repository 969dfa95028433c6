/*
 * Copies, joins, measures and formats C texts. TextConcat and WideToNarrowLossy take their blocks
 * from NewText, which sets the closing NUL, so they fill in only the characters. IntToText and the
 * two formatters write into the caller's buffer instead. FormatText and SafeSprintf share one
 * vsnprintf wrapper and part ways only when the text does not fit.
 */
#include "core/text/text_routines.h"

#include "core/memory/memory_manager.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Null when the manager cannot supply the block (it has reported that).
char* NewText(size_t length)
{
    char* text = static_cast<char*>(MM_Alloc(length + 1, false));
    if (text) text[length] = '\0';
    return text;
}

int FormatArguments(char* output, size_t size, const char* format, va_list arguments)
{
    int length = std::vsnprintf(output, size, format, arguments);
    return length < 0 ? -1 : length;
}

}  // namespace

char* TextConcat(const char* a, const char* b)
{
    // With both null this passes b, a null, and VM_StrDup hands null back.
    if (!a || !b) return VM_StrDup(a ? a : b);
    size_t lengthA = std::strlen(a), lengthB = std::strlen(b);
    char* joined = NewText(lengthA + lengthB);
    if (!joined) return nullptr;
    std::memcpy(joined, a, lengthA);
    std::memcpy(joined + lengthA, b, lengthB);
    return joined;
}

char* VM_StrDup(const char* text)
{
    return text ? MemoryManager_StrDup(text) : nullptr;
}

const char* EmptyText()
{
    return "";
}

size_t StrNLen(const char* text, size_t maximum)
{
    // memchr stops at `maximum`, so a text without a NUL in that range is never read past it.
    const void* end = std::memchr(text, '\0', maximum);
    return end ? static_cast<size_t>(static_cast<const char*>(end) - text) : maximum;
}

char* IntToText(int32_t value, char* output, int radix)
{
    if (radix < 2 || radix > 36) {
        output[0] = '\0';
        return output;
    }
    bool negative = radix == 10 && value < 0;
    // Negating in unsigned arithmetic keeps INT32_MIN defined: its magnitude comes out as
    // 2147483648.
    uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // Radix 2 is the longest case, 32 digits for a 32-bit value; the sign and NUL go to `output`
    // only.
    char digits[32];
    int count = 0;
    // Digits come out lowest first and are reversed below: 26 in radix 16 gives 'a', '1', then
    // "1a". Testing after the first digit makes 0 print as "0".
    do {
        uint32_t digit = magnitude % static_cast<uint32_t>(radix);
        digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        magnitude /= static_cast<uint32_t>(radix);
    } while (magnitude != 0);
    char* write = output;
    if (negative) *write++ = '-';
    while (count > 0) *write++ = digits[--count];
    *write = '\0';
    return output;
}

char* WideToNarrowLossy(const char16_t* text)
{
    if (!text) return nullptr;
    size_t length = 0;
    while (text[length]) ++length;
    char* narrow = NewText(length);
    if (!narrow) return nullptr;
    for (size_t i = 0; i < length; ++i) narrow[i] = static_cast<char>(text[i] & 0xFF);
    return narrow;
}

int FormatText(char* output, size_t size, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int length = FormatArguments(output, size, format, arguments);
    va_end(arguments);
    return length;
}

int SafeSprintf(char* output, size_t size, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int length = FormatArguments(output, size, format, arguments);
    va_end(arguments);
    // A length equal to `size` leaves no room for the NUL: "abc" with size 3 is refused, with size
    // 4 it returns 3.
    if (length >= 0 && static_cast<size_t>(length) < size) return length;
    if (size > 0) output[0] = '\0';
    return -1;
}
