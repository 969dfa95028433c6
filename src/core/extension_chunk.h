// Where the extensions lie in the game data image. The loader's first pass hands the chunk over;
// until the extension reader is built (which binds the extension functions) it is kept here as it
// lies. Emptied when the image is freed, so it always belongs to the image being loaded.
#pragma once

#include "shell/data_image_reader.h"

extern DataChunk ExtensionChunk;  // EXTN
