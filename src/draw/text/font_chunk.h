// The game data's FONT chunk. Font_LoadChunk fills the font table from it when the loader's second
// pass reaches it, copying every glyph record out of the image; whether each font's texture-page
// entry is one of TPAG's is checked once the whole image is read, since TPAG may come later.
// Main thread only.
#pragma once

#include "core/data_image/data_image_reader.h"

extern DataChunk FontChunk;  // FONT

// A bad record (an offset or count outside the chunk, glyphs or kerning pairs out of ascending
// order) fails the load with the reader's message.
void Font_LoadChunk(DataImageReader& reader);
// Every font's entry must be one of the TPAG list's entries, whose texture ids TXTR rewrote.
void Font_CheckTextureEntries(uint8_t* image, uint32_t size);
