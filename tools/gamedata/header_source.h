// header.txt: the values of the game header and its options. "features" names bits of the
// header's option-flags word ("gamepads": the pads are read), "flags" the window flags, "options"
// the flags of the options chunk.
#pragma once

#include "gamedata/game_sources.h"
#include "gamedata/source_text.h"

namespace gamedata {

void ReadHeaderSource(const std::vector<SourceLine>& lines, GameSources& sources);

}  // namespace gamedata
