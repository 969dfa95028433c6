// header.txt: the values of the game header and its options.
#pragma once

#include "gamedata/game_sources.h"
#include "gamedata/source_text.h"

namespace gamedata {

void ReadHeaderSource(const std::vector<SourceLine>& lines, GameSources& sources);

}  // namespace gamedata
