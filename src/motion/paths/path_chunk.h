// Where the paths lie in the game data image. The loader's second pass hands the chunk over;
// until the path table and its reader are built it is kept here as it lies. Emptied at the start
// of every second pass and when the image is freed, so it always belongs to the image being loaded.
#pragma once

#include "core/data_image/data_image_reader.h"

extern DataChunk PathChunk;  // PATH
