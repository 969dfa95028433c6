// The folders the file sandbox maps names into. Each is absolute and ends in '/', or is empty when
// the game has none yet. Main thread only.
#pragma once

#include <string>

// The game's folder in the user's data folder (created on first write), named for the loaded
// game's project. Made the first time a file name is resolved and kept until SaveFolder_Reset.
const std::string& GetSavePrePend();
// The folder of the game data file.
std::string GetGameFileFolder();

// Forgets the save folder when a game ends, since the next game of a restart may have another
// name.
void SaveFolder_Reset();
