#include "motion/paths/path_chunk.h"

DataChunk PathChunk;
