// The reader of the timeline chunk: {slot count; record offset per slot, 0 for an empty slot},
// each record {name; moment count; {time; event record offset} per moment}. Called by the
// loader's chunk pass on the main thread, after TimeLine_Init.
#pragma once

#include "core/data_image/data_image_reader.h"

// Appends a slot per slot of the chunk; a fault ends the load through the reader.
void TimeLine_LoadChunk(DataImageReader& reader);
