// The fonts' names, for the asset lookups. Until the font reader is built there is no font
// table, so no index or name finds a font. Main thread only.
#pragma once

#include <cstdint>

bool Font_IndexValid(int32_t index);
// The first font of that name, or -1.
int32_t Font_FindByName(const char* name);
// The font's name; null for a missing font.
const char* Font_GetName(int32_t index);
