// Finding and reading the game data file at start-up: the file named on the command line (read
// from where it is named) or found beside the program, else one the player chooses; then
// "options.ini" beside it, and the whole file as the game data image. Called once per run by main
// initialisation, before the loader's two passes.
#pragma once

#include <filesystem>

// True when the image was read into GameData. False when there is no file: headless without a
// path, the chooser cancelled, or the file unreadable (then after the message "Unable to find
// game!!"); the caller ends the process with exit code 1.
// "options.ini" is honoured only when the data file lies in `programFolder`, since it names
// native libraries to load.
bool RunnerLoadGame(const std::filesystem::path& programFolder);
