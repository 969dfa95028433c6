// The folders the file sandbox maps names into, which the shell knows from the loaded game and
// defines (shell/startup/save_folder.cpp). Each is absolute and ends in '/', or is empty when the
// game has none yet.
#pragma once

#include <string>

// The game's folder in the user's data folder (created on first write).
const std::string& GetSavePrePend();
// The folder of the game data file.
std::string GetGameFileFolder();
