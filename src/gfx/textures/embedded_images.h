// The images the data file's EMBI chunk names (the fallback image, particle shapes): a name and
// a TPAG entry, both in the game data image. Filled while the data file loads; main thread.
#pragma once

#include "core/data_image/data_image_reader.h"

#include <cstdint>

struct EmbeddedImage {
    const char* name;    // in the game data image
    const uint8_t* pageEntry;  // its TPAG entry in the game data image, null for none
};

// Reads the EMBI chunk; a version other than 1 leaves the table empty.
void EmbeddedImage_LoadChunk(DataImageReader& reader);
// The first image whose name equals `name` (or contains it); null for none or a null name.
const EmbeddedImage* EmbeddedImage_Find(const char* name, bool contains);
// Remembers the first image whose name contains "fallbacktexture"; run after the last chunk.
void EmbeddedImage_FindFallback();
const EmbeddedImage* EmbeddedImage_Fallback();
// Forgets every image (a new data file is being read).
void EmbeddedImage_Clear();
