/*
 * Defines the global PathChunk object, which lives for the whole run.
 */
#include "motion/path_chunk.h"

DataChunk PathChunk;
