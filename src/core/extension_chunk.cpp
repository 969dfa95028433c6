/*
 * Keeps one program-wide chunk record, so a later load replaces the earlier one.
 */
#include "core/extension_chunk.h"

DataChunk ExtensionChunk;
