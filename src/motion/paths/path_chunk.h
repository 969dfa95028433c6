// The PATH chunk's reader: a list of path records, each naming its text, kind, closed flag,
// precision and control points. The table gets copies, so nothing points into the image.
#pragma once

#include "core/data_image/data_image_reader.h"

// Replaces the path table with the chunk's paths; a bad record fails the load (DataFileError).
void Path_LoadChunk(DataImageReader& reader);
