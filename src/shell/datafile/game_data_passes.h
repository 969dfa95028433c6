// The passes that load the game data file: RunnerLoadGame reads the image; GameData_LoadHeader
// and LoadGameData walk it; GameData_Free forgets it all. Main thread only.
#pragma once

#include "core/data_image/game_data.h"

#include <cstdint>
#include <vector>

// The first pass ("Get Resolution"): checks the container, takes the compiled game's link only
// when the file carries no bytecode, then reads the header, the string table, the variables
// (binding their names) and the extensions. Takes ownership of `image`, a
// memory-manager block. False, with the fault printed on the error console, for a bad file.
bool GameData_LoadHeader(uint8_t* image, uint32_t size);

// Prints "LoadGameData()" and runs ProcessChunks on the image of the first pass.
bool LoadGameData();

// The second pass: hands every chunk to its reader. False when a chunk tag is unknown (the walk
// goes on) or when a chunk is bad (the walk stops), each fault printed on the error console.
bool ProcessChunks(uint8_t* image, uint32_t size);

// Frees the image and forgets everything read from it.
void GameData_Free();

// The chunks of the image in file order, zero-length ones left out. Throws DataFileError when the
// container is bad: no "FORM", a size word that does not match the file, a chunk running past the
// end, or a tag that appears twice.
std::vector<DataChunk> GameData_WalkChunks(uint8_t* image, uint32_t size);
