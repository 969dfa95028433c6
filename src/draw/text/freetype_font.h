// Fonts read from TrueType and OpenType files at run time (font_add): the file found in the save
// area, the game's folder or the system's fonts, its face loaded through FreeType, a glyph record
// per character of the face with kerning pairs within the font's range, and a glyph cache sized
// for the face. One FreeType library serves every font from its first use until Font_Shutdown
// releases it. Main thread only.
#pragma once

#include "draw/text/font.h"

#include <cstdint>

// font_add_enable_aa: fonts added from then on render with coverage (level 3) or without (0).
extern bool FontAddAntialias;

// Appends the font to the font table; its index, or -1 when the file cannot be found or read as
// a face (each failure printed on the console). The range is clamped to 0..255.
int32_t Font_AddFromFile(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last);
// Loads the face from the font's file bytes and builds its glyph table and cache; false, with a
// console line, when the face cannot be opened or sized or has no Unicode map.
bool Font_LoadFreeTypeFace(CFontVL& font);
// Releases the library; the next FreeType font starts another.
void Font_ReleaseFreeType();
