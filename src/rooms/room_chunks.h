// Where the rooms and backgrounds lie in the game data image. The loader's second pass hands
// their chunks over; until the room table and its readers are built they are kept here as they
// lie, for those readers. Emptied at the start of every second pass and when the image is freed,
// so a kept chunk always belongs to the image being loaded.
#pragma once

#include "shell/data_image_reader.h"

extern DataChunk RoomChunk;  // ROOM
extern DataChunk BackgroundChunk;  // BGND
