// Reading a double from the start of a text as the C library's strtod does (leading white space,
// a sign, decimals, exponents, hexadecimal, "inf" and "nan"), but never through the locale: the
// decimal point is always '.', whatever a toolkit did to LC_NUMERIC. Used by every conversion of
// text to a number in the runtime core.
#pragma once

// The value of a hexadecimal digit in either case, or -1 for any other character.
inline int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Returns the end of what was read, `text` itself when nothing was. Values beyond the double
// range read as an infinity or zero of their sign, as strtod gives them.
const char* ParseDouble(const char* text, double* value);
