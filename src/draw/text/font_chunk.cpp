#include "draw/text/font_chunk.h"

DataChunk FontChunk;
