#include "shell/startup/game_file_chooser.h"

#include "core/consoles/console.h"

// With no dialog to ask through, the player is told what is missing.
std::optional<std::string> GameFileChooser()
{
    ErrorConsolePrintf("No game data file: put \"data.win\" beside the program or name one with -game.\n");
    return std::nullopt;
}
