/*
 * Defines the single DataChunk object for the program, default-constructed at start-up.
 */
#include "core/script_chunk.h"

DataChunk ScriptChunk;
