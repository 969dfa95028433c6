// The readers of the chunks the loader reads itself, called by the chunk dispatch of the two
// passes. Each reads through the bounded reader and throws DataFileError for a bad chunk; what it
// keeps goes into GameData (core/data_image/game_data.h).
#pragma once

#include "core/data_image/data_image_reader.h"

// First pass.
void STRG_Load(DataImageReader& reader);
void CODE_LoadHeader(DataImageReader& reader);
// Binds every variable name to its id and patches its occurrences in the bytecode.
void VARI_Load(DataImageReader& reader);

// Second pass.
// Binds every function name to its id and patches its occurrences in the bytecode; an unknown
// name fails the load with "Error on load\nUnable to find function %s".
void FUNC_Load(DataImageReader& reader);
// Translates the instructions of older-format bytecode to the current opcodes.
void CODE_Load(DataImageReader& reader);
void GLOB_Load(DataImageReader& reader);
void VLEN_Load(DataImageReader& reader);
void FEAT_Load(DataImageReader& reader);
