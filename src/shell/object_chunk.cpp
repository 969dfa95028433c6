/*
 * Gives the global ObjectChunk its one definition; there is no logic here.
 */
#include "shell/object_chunk.h"

DataChunk ObjectChunk;
