// The texture-page entries (TPAG) and the texture pages (TXTR) of the game data image, read in
// the loader's second pass.
#pragma once

#include "core/data_image/data_image_reader.h"

// Lists the TPAG entries in GameData.texturePageEntries.
void TexturePageEntry_LoadChunk(DataImageReader& reader);
// Creates one texture per TXTR page and rewrites the TPAG entries' page numbers to texture ids.
void TexturePage_LoadChunk(DataImageReader& reader);
