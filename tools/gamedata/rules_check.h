// The game's own rules, which a data file can break while still loading: the places its code
// and puzzles rely on. A broken rule fails the build.
#pragma once

#include "gamedata/game_sources.h"

#include <string>
#include <vector>

namespace gamedata {

// One message per broken rule; empty when the game keeps them all.
std::vector<std::string> CheckGameRules(const GameSources& sources);

}  // namespace gamedata
