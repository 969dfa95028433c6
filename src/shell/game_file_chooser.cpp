/*
 * Answers each request for a game file with no choice.
 */
#include "shell/game_file_chooser.h"

std::optional<std::string> GameFileChooser() { return std::nullopt; }
