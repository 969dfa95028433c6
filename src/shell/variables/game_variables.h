// The global group of builtin variables: values of the running game rather than of one instance
// (argument count, constants, the room, game information, folders, score, lives and health,
// input, time, the event being run, the last error and a few runner settings), with the room's
// background and view variables between room_persistent and mouse_x. Their getters ignore self.
// Main thread only.
#pragma once

// Registers the group in its fixed order; start-up hands it to Variable_InitBuiltins.
void GameVariables_Register();

// The folder of the game data file (up to its last '/', or else its last '\\'), which
// working_directory answers. Only the first call of a run counts.
void Variable_SetWorkingDirectory(const char* dataFilePath);
