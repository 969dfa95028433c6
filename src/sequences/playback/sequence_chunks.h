// Where the sequences and animation curves lie in the game data image, and the SEQN reader. The
// loader's second pass keeps the two chunks; after the chunk walk it reads ACRV, then SEQN, so
// that curve ids are the file's slots. Kept chunks are emptied at the start of every second pass
// and when the image is freed, so a kept chunk always belongs to the image being loaded.
#pragma once

#include "core/data_image/data_image_reader.h"
#include "core/values/value.h"

extern DataChunk SequenceChunk;  // SEQN
extern DataChunk AnimationCurveChunk;  // ACRV

// Reads every stored sequence into the sequence table, which must be empty; slot i is sequence i.
// Throws DataFileError for a bad chunk: an unknown track type, a non-finite length, speed or
// keyframe frame, sub-tracks nested too deep, or a record reached twice.
bool Sequence_LoadChunk(DataImageReader& reader);

// An unbound method of the script, extension or builtin of that name, with its function id;
// false when the name names none.
using SequenceMethodMaker = bool (*)(const char* name, int32_t& functionId, RValue& method);
// Gives the sequences' event members and moment keys the methods their stored names name, once
// the scripts are prepared.
void Sequence_LinkFunctions(SequenceMethodMaker makeMethod);
// Drops the names a load left unlinked (a failed load, a forgotten game).
void Sequence_ForgetPendingFunctions();
