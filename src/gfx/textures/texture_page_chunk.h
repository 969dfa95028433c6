// Where the graphics assets lie in the game data image: embedded images, texture pages and
// shaders (effect descriptions are read at once, draw/effects/effect_descriptions.h).
// The loader's second pass hands their chunks over; until the graphics readers are built they are
// kept here as they lie. Emptied at the start of every second pass and when the image is freed, so
// a kept chunk always belongs to the image being loaded.
#pragma once

#include "core/data_image/data_image_reader.h"

extern DataChunk EmbeddedImageChunk;  // EMBI
extern DataChunk TexturePageChunk;  // TXTR
extern DataChunk ShaderChunk;  // SHDR

// Creates one texture per TXTR page and rewrites the TPAG entries' page numbers to texture ids.
void TexturePage_LoadChunk(DataImageReader& reader);
