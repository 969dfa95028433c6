// Which reader each chunk goes to in the loader's two passes. Chunks their owners read later (the
// sounds, audio groups, sequences and curves as their subsystems start) are kept, as they lie, in
// the owner's slot (sequences/playback/sequence_chunks.h and the like). Called by GameData_LoadHeader and ProcessChunks, main thread only.
#pragma once

#include "core/data_image/data_image_reader.h"

enum class LoadPass { Header, Process };

// Runs the pass's reader for the reader's chunk. The header pass skips every chunk it has no
// reader for; the process pass answers false for a tag it does not know.
bool ChunkDispatch_Run(LoadPass pass, DataImageReader& reader);

// Empties the owner slots of the chunks the pass keeps.
void ChunkDispatch_ForgetKeptChunks(LoadPass pass);
