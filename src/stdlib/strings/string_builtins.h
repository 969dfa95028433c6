// The string builtins that read, search and edit one text. Positions and lengths count code points
// from 1, except the byte builtins, which count bytes; no walk reads past a text's NUL. Every text
// result is a new string. Main thread only.
#pragma once

// chr .. string_hash_to_newline, in the maths module's order.
void String_RegisterEditingBuiltins();
// string_trim_start .. string_ends_with, in the maths module's order.
void String_RegisterTrimBuiltins();
