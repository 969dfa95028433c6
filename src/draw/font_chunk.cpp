/*
 * Defines the one FontChunk object, constructed at program start-up.
 */
#include "draw/font_chunk.h"

DataChunk FontChunk;
