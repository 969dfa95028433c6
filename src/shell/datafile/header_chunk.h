// The reader of the game header (chunk "GEN8", also "GEN7" and "GENL" in the first pass), run by
// both loader passes; it fills the fields of core/data_image/game_header.h. Main thread only.
#pragma once

#include "core/data_image/data_image_reader.h"
#include "core/data_image/game_header.h"

// The first pass's reading: every field, then the format-15 and new runtime switches and the
// registration of every builtin module.
void GEN8_LoadHeader(DataImageReader& reader);
// The second pass's reading: the fields again, and the game speed.
void GEN8_Load(DataImageReader& reader);
