#include "shell/startup/game_file_chooser.h"

#include "core/consoles/console.h"
#include "io/dialogs/dialogs.h"

// The dialog runs as a program of its own, so it needs no window of ours: it is asked before the
// main window exists. With no dialog to ask through, or none chosen, the player is told what is
// missing.
std::optional<std::string> GameFileChooser()
{
    if (const char* chosen = ShowOpenFileDialog("All Files (*.*)|*.*", "", "", "Open")) return std::string(chosen);
    ErrorConsolePrintf("No game data file: put \"data.win\" beside the program or name one with -game.\n");
    return std::nullopt;
}
