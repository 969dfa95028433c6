// Where the sequences and animation curves lie in the game data image. The loader's
// second pass hands their chunks over; until their readers are built they are kept here as they
// lie. Emptied at the start of every second pass and when the image is freed, so a kept chunk
// always belongs to the image being loaded.
#pragma once

#include "core/data_image/data_image_reader.h"

extern DataChunk SequenceChunk;  // SEQN
extern DataChunk AnimationCurveChunk;  // ACRV
