// The built-in font every text operation falls back on when the draw state names no font: made
// on first need from the generated data (builtin_font_data.h), the new runtime's font or the
// legacy "debug" font by the game's generation, and kept outside the font table. Main thread only.
#pragma once

#include "draw/text/font.h"

// Makes the built-in font if it does not exist yet; null when its page cannot become a texture.
const CFontVL* Font_DefaultFont();
// Deletes the built-in font and its texture.
void Font_FreeDefaultFont();
