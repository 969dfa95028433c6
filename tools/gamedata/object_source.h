// objects.txt: the object catalogue. A block per object:
//   object <index> <name>
//   parent <object>      depth <n>      invisible      persistent
//   sprite <sprite>      mask <sprite>  (sprites by name; the sprites are read first)
//   event <Event>[_<subtype>]           event Collision <other object>
// Each event's function is composed from the object and event names and looked up in the code
// list.
#pragma once

#include "gamedata/game_sources.h"
#include "gamedata/source_text.h"

namespace gamedata {

void ReadObjectSource(const std::vector<SourceLine>& lines, GameSources& sources);

}  // namespace gamedata
