// The builtins of the text state, text drawing and measuring and the font switches, and the
// direct entries compiled game code sets the text state through. Main thread only.
#pragma once

#include <cstdint>

void Text_RegisterBuiltins();

void DrawSetFontDirect(int32_t index);
void DrawSetHalignDirect(int32_t value);
void DrawSetValignDirect(int32_t value);
