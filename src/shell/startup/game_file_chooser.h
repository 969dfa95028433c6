// The file dialog that asks the player for a game data file when none was found or named: an open
// dialog over all files, starting in the working folder, owned by no window. When no dialog can
// be shown (headless, no display, no dialog program) or the player cancels, no file is chosen and
// the player is told what is missing.
#pragma once

#include <optional>
#include <string>

// The chosen path, or none.
std::optional<std::string> GameFileChooser();
