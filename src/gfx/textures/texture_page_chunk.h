// The texture pages of the game data image (TXTR), read in the loader's second pass.
#pragma once

#include "core/data_image/data_image_reader.h"

// Creates one texture per TXTR page and rewrites the TPAG entries' page numbers to texture ids.
void TexturePage_LoadChunk(DataImageReader& reader);
