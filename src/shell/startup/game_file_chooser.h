// The file dialog that asks the player for a game data file when none was found or named.
// Until the dialogs exist no file is ever chosen, as when the player cancels; the player is told
// what is missing instead.
#pragma once

#include <optional>
#include <string>

// The chosen path, or none when cancelled.
std::optional<std::string> GameFileChooser();
