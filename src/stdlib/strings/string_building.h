// The builtins that turn values into text and texts into arrays or back: string() with numbered
// placeholders, string_ext, string_format, concatenation, joining, splitting and string_foreach.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

// The format with {0} .. {n-1} replaced by the texts; other braces stay, and substituted texts
// are not scanned again.
std::string String_FormatPlaceholders(const char* format, const char* const* texts, int32_t count);

// A range over a sequence of `length` elements from an offset and a count that scripts give as
// numbers: a negative offset counts from the end, a negative count runs backwards. A NaN offset
// counts as 0 and a NaN count as `defaultCount`, so no range starts outside the sequence.
struct TextRange {
    int64_t start;
    int64_t count;
    bool backwards;
};
TextRange TextRange_Of(int64_t length, double offset, double count, double defaultCount);

// string, in the maths module's order.
void String_RegisterConversionBuiltin();
// string_format.
void String_RegisterFormatBuiltin();
// string_ext.
void String_RegisterExtBuiltin();
// string_split .. string_foreach, in the maths module's order.
void String_RegisterBuildingBuiltins();
