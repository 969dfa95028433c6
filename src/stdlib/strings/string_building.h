// The builtins that turn values into text and texts into arrays or back: string() with numbered
// placeholders, string_ext, string_format, concatenation, joining, splitting and string_foreach.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

// The format with {0} .. {n-1} replaced by the texts; other braces stay, and substituted texts
// are not scanned again.
std::string String_FormatPlaceholders(const char* format, const char* const* texts, int32_t count);

// string, in the maths module's order.
void String_RegisterConversionBuiltin();
// string_format.
void String_RegisterFormatBuiltin();
// string_ext.
void String_RegisterExtBuiltin();
// string_split .. string_foreach, in the maths module's order.
void String_RegisterBuildingBuiltins();
