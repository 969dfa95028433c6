/*
 * Defines the two chunk records that the loader and room readers share.
 */
#include "rooms/room_chunks.h"

DataChunk RoomChunk;
DataChunk BackgroundChunk;
