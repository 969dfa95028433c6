// Where the fonts lie in the game data image. The loader's second pass hands the chunk over;
// until the font reader is built it is kept here as it lies. Emptied at the start of every second
// pass and when the image is freed, so it always belongs to the image being loaded.
#pragma once

#include "core/data_image/data_image_reader.h"

extern DataChunk FontChunk;  // FONT
